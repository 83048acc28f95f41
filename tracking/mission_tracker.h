// Mission and objective tracking: turns the game's mission flag, objective
// and code text into missions, settled codes, StageNumbers and the decisions
// to stop all audio or to dispatch a stage, which the main loop carries out.
// Its ticks are the plugin clock's: time the game spends paused does not count.
#pragma once

#include <cstdint>

constexpr unsigned kCodeTextCapacity = 8;

struct MissionTracker {
    std::uint32_t mission_detect_tick;  // first pass of the mission; 0 = none
    std::uint32_t mission_end_tick;     // first pass seen stopped; 0 = not ending
    std::int32_t first_objective;       // -1 = none yet
    std::int32_t zero_objective_seen;
    char pending_code[kCodeTextCapacity];
    std::uint32_t code_change_tick;
    char settled_code[kCodeTextCapacity];  // what the track lookup searches under
    std::int32_t stage_offset;
    std::uint8_t offset_decided;
    std::uint8_t stage_active;
    std::int32_t current_stage;  // -1 = none
    char stage_code[kCodeTextCapacity];
    std::int32_t rollback_stage;  // -1 = none
    std::uint32_t rollback_tick;
    std::uint32_t invalid_warn_tick;  // never reset by a mission reset
};

struct StageRetry {
    std::int32_t attempts;
    std::uint32_t next_attempt_tick;
    std::uint32_t stage_start_tick;
    std::int32_t cue_started;
};

extern MissionTracker tracker;
extern StageRetry stage_retry;

// Both records back to their value at load (stage_offset from the Settings).
void reset_tracker();

// What one tracking step decided, to be carried out in this order: silence
// every channel, then one attempt of the stage cue dispatch. A step that
// stops all audio more than once asks for it once: nothing starts in between.
struct TrackerDecision {
    std::int32_t stop_all;  // 1: stop_all_audio
    std::int32_t dispatch;  // 1: dispatch_stage(stage, tick)
    std::int32_t stage;
    std::uint32_t tick;
};

// One tracking step of a main-loop pass, with the mission flag and the raw
// objective that the pass read.
TrackerDecision tracker_step(std::int32_t mission_flag, std::int32_t objective);
