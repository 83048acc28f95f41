// The worker: start-up, the main loop that composes every area's per-pass
// steps, and the shutdown. It sits above every area: they decide or act on
// what they are given, and the loop carries their decisions from one to the
// next.
#pragma once

#include <cstdint>

#include "platform/platform.h"
#include "tracking/mission_tracker.h"

// The loop runs while this is non-zero. Only the unload path writes it (to 0);
// an aligned 32-bit store that the worker reads before its first pass and
// after every sleep.
extern volatile std::int32_t running;

// What the plugin follows of the game: its pause and its volume sliders,
// read only from GTA San Andreas 1.0 US.
struct GameFollow {
    std::int32_t on;      // 1: the game is 1.0 US and PauseWithGame or FollowGameVolume is on
    std::int32_t paused;  // 1 while the game is paused and PauseWithGame holds the plugin
};

// The worker's own state in one record; WorkerState{} is its value at load.
struct WorkerState {
    OsHandle instance_mutex;  // the named mutex that marks a running instance; kNoHandle when none
    GameFollow game_follow;
};

extern WorkerState worker;

// The thread routine. Ignores its parameter and returns 0.
std::uint32_t worker_main(void* parameter);

// worker_main in its steps, for a host that runs the loop itself to do its
// own work between passes (the simulator keeps what waveOut played there):
// worker_start_up, then while running main_loop_pass and a sleep of PollMs,
// then worker_shut_down.
//
// The start-up: the named mutex that marks a running instance, the wait
// after load, the process paths, the settings and the start-up block. 0 when
// the worker leaves at once (the mutex cannot be made, or another instance
// holds it): then there is no loop and no shutdown.
int worker_start_up();
// Every channel stopped, and the instance mutex let go.
void worker_shut_down();

// The key bits of the previous pass, which the F10 and F11 checks compare
// with; both 0 before the first pass.
struct PassKeys {
    int previous_f10;
    int previous_f11;
};

// One pass of the main loop, every step but the closing sleep: following the
// game, the hotkeys, the game's values, tracking and dispatch (when AutoPlay
// is on) and the channel upkeep. While the game holds the plugin paused,
// nothing starts and no time passes for it: the pass only writes the F11
// line when asked (F10 is not acted on). keys carries the key bits from
// pass to pass.
void main_loop_pass(PassKeys* keys);

// Start-up, after the Settings: whether the game can be followed. When either
// [Game] setting asks for it on another game version, logs
// "GAME VERSION: not GTA SA 1.0 US; pause and volume sliders not followed".
void decide_game_follow();

// The first step of every pass: the sliders scale the channels' volumes
// (FollowGameVolume), and the game's pause holds every sounding channel and
// the plugin clock (PauseWithGame), with "GAME PAUSED: audio paused" and
// "GAME RESUMED: audio resumed". 1 while the game holds the plugin paused.
int follow_game();

// Main-loop step 5: one tracking step, then what the tracker decided carried
// out (a newly settled code's mix to be looked for again, every channel
// stopped, then the stage dispatched by the cue director) and what the
// dispatch came to handed back to the tracker. Returns the decision carried
// out.
TrackerDecision track_and_dispatch(std::int32_t mission_flag, std::int32_t objective);

// Clears running: the worker leaves its loop after its current sleep.
void request_worker_stop();

// Every process-wide record back to its value at load, so a test or a
// simulator run starts from a clean process. Every channel must be idle.
void reset_process_state();
