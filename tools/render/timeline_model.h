// What the timeline shows of a run, before it is drawn: each sound in the
// lane named for what it holds (a voice line is a voice whichever channel
// played it), stacked in rows where sounds of one lane overlap; each start
// that failed, with the log's reason; the stage events; the game's pauses
// and slider moves; the log. The SVG picture and the report's page draw it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/replay/sound_record.h"

enum TimelineLane : int {
    kLaneMusicA,
    kLaneMusicB,
    kLaneVoice,
    kLaneNarration,
    kLaneEffect,
    kLaneAmbience,
    kLaneEventVoices,
    kLanePreview,
    kLaneFailed,
    kLaneOther,
    kTimelineLaneCount,
};

struct TimelineLaneName {
    const char* name;   // what it holds, as an author says it
    std::string holds;  // the channels behind it
};

const TimelineLaneName& timeline_lane_name(int lane);

// One pass of a sound: a loop has one per restart, a paused sound one
// before and one after each pause.
struct TimelinePass {
    std::uint64_t start_ms;
    std::uint64_t end_ms;
    bool cut;  // stopped before it ran out (not by a pause)
};

struct TimelineSound {
    int lane;
    int row;             // 0.. within the lane
    std::string name;    // the file's name (or the alias when the log never named it)
    std::string path;    // as the plugin named it; empty when not known
    std::string route;   // "mci", "wav" (a WAV on waveOut) or "ram" (a decoded MP3 on waveOut)
    std::string detail;  // several lines for a reader: file, route, format, passes
    std::uint64_t start_ms;
    std::uint64_t end_ms;  // of its last pass or pause, at most the run's end
    std::vector<TimelinePass> passes;
    std::vector<PausedSpan> pauses;   // clipped to the run
    std::vector<VolumeStep> volumes;  // MCI only; 0..1000
};

struct TimelineFailure {
    std::uint64_t ms;
    int row;
    std::string name;    // the file's name, or what could not start
    std::string reason;  // the log lines that say why
};

struct TimelineMark {
    std::uint64_t ms;
    std::string text;
};

struct TimelinePausedSpan {
    std::uint64_t start_ms;
    std::uint64_t end_ms;
};

struct TimelineModel {
    std::uint64_t end_ms = 0;
    int rows[kTimelineLaneCount] = {};  // rows each lane needs (at least 1 for a shown lane)
    std::vector<TimelineSound> sounds;
    std::vector<TimelineFailure> failures;
    std::vector<TimelineMark> stages;  // text: the stage number; the log line is in `log`
    std::vector<TimelinePausedSpan> game_paused;
    std::vector<TimelineMark> sliders;  // text: "radio 32", "sfx 0"
    bool game_row = false;              // the scenario paused the game or moved a slider
    std::vector<TraceLine> log;         // every line up to end_ms

    // Whether the lane is drawn: every named lane always, "other" only when used.
    bool shows(int lane) const { return lane != kLaneOther || rows[kLaneOther] > 0; }
};

// The model of sim.sound, sim.events (the game's pauses and sliders) and the
// captured log `trace` ("<ms>\t<line>\n" per line) from 0 to end_ms.
TimelineModel timeline_model(std::uint64_t end_ms, const std::string& trace);

// Text that fits `width` px at `char_px` a character: the whole text, or its
// start with an ellipsis (Windows-1252, as the names are), or nothing when
// not even two characters fit.
std::string fit_label(const std::string& text, double width, double char_px);

// A time for a reader: "0:07.250", "12:00", "1:02:03" (with milliseconds
// when `ms_digits`).
std::string clock_text(std::uint64_t ms, bool ms_digits);
