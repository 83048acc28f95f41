// Mission and objective tracking: turns the game's mission flag, objective
// and code text into missions, settled codes, StageNumbers and the decisions
// to stop all audio or to dispatch a stage, which the main loop carries out.
// Its ticks are the plugin clock's: time the game spends paused does not count.
#pragma once

#include <cstdint>

#include "tracking/tracking_state.h"

// What one tracking step decided, to be carried out in this order: forget
// the last mission's mix when a code has newly settled, silence every
// channel, then one attempt of the stage cue dispatch. A step that
// stops all audio more than once asks for it once: nothing starts in between.
// A dispatch carries all it needs: the stage, the code its files are looked
// up under and how many attempts the stage has had before this one.
struct TrackerDecision {
    std::int32_t new_code;  // 1: a code settled that was not settled the pass before (a new mission, another code)
    std::int32_t stop_all;  // 1: stop all audio
    std::int32_t dispatch;  // 1: one attempt of the stage's cues
    std::int32_t stage;
    std::uint32_t tick;
    std::int32_t attempt;                  // 0 for the stage's first attempt
    char settled_code[kCodeTextCapacity];  // what the track lookup searches under
};

// One tracking step of a main-loop pass, with the mission flag and the raw
// objective that the pass read.
TrackerDecision tracker_step(std::int32_t mission_flag, std::int32_t objective);

// What the dispatch of a decision came to, handed back by the main loop:
// cue_started is 1 when a cue of the stage plays (or a marker acted), 0 when
// the stage is to be tried again. tick is the decision's. The next attempt
// is due RetryIntervalMs later, within the stage's retry window.
void tracker_note_attempt(std::int32_t cue_started, std::uint32_t tick);
