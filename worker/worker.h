// The worker: start-up, the main loop that composes every area's per-pass
// steps, and the shutdown. It sits above every area: they decide or act on
// what they are given, and the loop carries their decisions from one to the
// next.
#pragma once

#include <cstdint>

#include "platform/platform.h"

// The loop runs while this is non-zero. Only the unload path writes it (to 0);
// an aligned 32-bit store that the worker reads before its first pass and
// after every sleep.
extern volatile std::int32_t running;

// The named mutex that marks a running instance; kNoHandle when none.
extern OsHandle instance_mutex;

// The thread routine. Ignores its parameter and returns 0.
std::uint32_t worker_main(void* parameter);

// The key bits of the previous pass, which the F10 and F11 checks compare
// with; both 0 before the first pass.
struct PassKeys {
    int previous_f10;
    int previous_f11;
};

// One pass of the main loop, every step but the closing sleep: the hotkeys,
// the game's values, tracking and dispatch (when AutoPlay is on) and the
// channel upkeep. keys carries the key bits from pass to pass.
void main_loop_pass(PassKeys* keys);

// Main-loop step 5: one tracking step, then what the tracker decided carried
// out by the cue director (every channel stopped, then the stage dispatched).
void track_and_dispatch(std::int32_t mission_flag, std::int32_t objective);

// Clears running: the worker leaves its loop after its current sleep.
void request_worker_stop();

// Every process-wide record back to its value at load, so a test or a
// simulator run starts from a clean process. Every channel must be idle.
void reset_process_state();
