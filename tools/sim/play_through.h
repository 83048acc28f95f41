// A mission made up for a sound folder and played: it visits every stage the
// folder has, in order, each held for its longest one-shot cue (at least a
// few seconds), so an author hears and sees a whole mission's sound without
// writing a scenario.
#pragma once

#include <cstdint>
#include <string>

#include "tools/sim/folder_check.h"

struct PlayThroughOptions {
    std::string game_dir = ".";
    std::string code;
    std::string mix_path;
    std::string timeline_path;
    std::string scenario_out;  // where to keep the scenario; empty: nowhere
    bool trace_to_stdout = false;
    bool show_progress = false;
};

// Milliseconds a stage is held at least.
constexpr std::uint32_t kPlayThroughMinHoldMs = 4000;

// The scenario text that plays the checked folder's stages in order (the
// settings it was checked with decide how objectives become stages), and in
// plan one line per stage visited: when it comes and its files. Empty, with
// the reason, when no stage can be reached.
std::string play_through_scenario(const FolderCheck& check, std::string* plan, std::string* why);

// Checks the folder, writes the scenario and runs it as `run` does. 0 when it
// ran to its end; 2 for a folder or output that cannot be used; 1 when the
// folder has no stage, or the mix or timeline could not be written.
int play_through(const PlayThroughOptions& options, std::string* error);
