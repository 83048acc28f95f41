// The tracking layer's process-wide state in one record: the mission
// tracker and the retry schedule of its current stage. TrackingState{} is
// its value at load.
#pragma once

#include <cstdint>

#include "runtime/settings.h"

constexpr unsigned kCodeTextCapacity = 8;

struct MissionTracker {
    std::uint32_t mission_detect_tick;  // first pass of the mission; 0 = none
    std::uint32_t mission_end_tick;     // first pass seen stopped; 0 = not ending
    std::int32_t first_objective = -1;  // -1 = none yet
    std::int32_t zero_objective_seen;
    char pending_code[kCodeTextCapacity];
    std::uint32_t code_change_tick;
    char settled_code[kCodeTextCapacity];                 // what the track lookup searches under
    std::int32_t stage_offset = kDefaultObjectiveOffset;  // start-up applies the configured one
    std::uint8_t offset_decided;
    std::uint8_t stage_active;
    std::int32_t current_stage = -1;  // -1 = none
    char stage_code[kCodeTextCapacity];
    std::int32_t rollback_stage = -1;  // -1 = none
    std::uint32_t rollback_tick;
    std::uint32_t invalid_warn_tick;  // never reset by a mission reset
};

// The attempts of the current stage's cue dispatch. The tracker schedules
// them; what each came to is handed back to it (tracker_note_attempt).
struct StageRetry {
    std::int32_t attempts;
    std::uint32_t next_attempt_tick;
    std::uint32_t stage_start_tick;
    std::int32_t cue_started;
};

struct TrackingState {
    MissionTracker tracker;
    StageRetry retry;
};

extern TrackingState tracking;
