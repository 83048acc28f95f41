// A mission made up for a sound folder and played: it visits every stage the
// folder has (or those asked for), in order, each held long enough to hear
// its cues (its longest one-shot, a loop's one pass, up to a cap), so an
// author hears and sees a whole mission's sound without writing a scenario.
#pragma once

#include <climits>
#include <cstdint>
#include <string>

#include "tools/check/folder_check.h"

// Which stages are visited and for how long.
struct PlayThroughChoice {
    std::int64_t first_stage = 1;  // the stages visited: first..last
    std::int64_t last_stage = INT64_MAX;
    std::uint32_t hold_ms = 0;    // each stage held this long; 0: as its cues need
    std::int64_t objectives = 0;  // the mission's objectives: no stage beyond; 0: no limit
};

struct PlayThroughOptions {
    PlayThroughChoice choice;
    std::string game_dir = ".";
    std::string code;
    std::string mix_path;
    std::string timeline_path;
    std::string report_path;   // the page that shows the check, the timeline and the mix
    std::string scenario_out;  // where to keep the scenario; empty: nowhere
    bool trace_to_stdout = false;
    bool show_progress = false;
};

// Milliseconds a stage is held, by default, at least and at most: long
// enough for its longest one-shot, or one pass of its loop, up to the cap.
constexpr std::uint32_t kPlayThroughMinHoldMs = 4000;
constexpr std::uint32_t kPlayThroughMaxHoldMs = 30000;
// The longest --hold.
constexpr std::uint32_t kPlayThroughHoldLimitMs = 3600000;

// Reads "A-B", "A-" or "A" (stage numbers) into the choice. False when it
// is none of these or A > B.
bool parse_stage_range(const std::string& text, PlayThroughChoice* choice);

// The scenario text that plays the checked folder's chosen stages in order
// (the settings it was checked with decide how objectives become stages),
// and in plan one line per stage visited: when it comes and its files, and
// one per stage left out and why. Empty, with the reason, when no stage can
// be reached.
std::string play_through_scenario(const FolderCheck& check, const PlayThroughChoice& choice, std::string* plan,
                                  std::string* why);

// Checks the folder, writes the scenario, prints the plan on standard output
// and runs it as `run` does. 0 when it ran to its end; 2 for a folder or output that cannot be used; 1 when the
// folder has no stage, or the mix, timeline or report could not be written.
int play_through(const PlayThroughOptions& options, std::string* error);
