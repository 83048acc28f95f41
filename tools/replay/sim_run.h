// One replay of a scenario against a sound folder: the simulated process
// loads the DLL at time 0 and unloads it at the scenario's end. A replay can
// run whole (sim_run), or a pass at a time for a caller that does its own
// work between passes (start_replay, replay_pass, finish_replay); either way
// it leaves what it did in the world: the sound card's record in sim.sound,
// the captured log in sim.trace, the platform calls in sim's counts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/sim/sim_world.h"
#include "worker/worker.h"

struct SimRunOptions {
    std::string scenario_path;
    std::string game_dir;  // empty: the scenario file's folder
    std::string exe_path = "C:\\Games\\GTA San Andreas\\gta_sa.exe";
    std::uint32_t start_tick = 1000000;
    bool trace_to_stdout = false;
    bool capture_trace = false;  // keep the trace in sim.trace
    bool keep_samples = false;   // keep what waveOut is given (sim.sound.keep_samples), for a mix
    std::string log_path;        // also append the plugin's log to this file (the caller checks it can)
    bool show_progress = false;  // report long work on standard error (the command line: when it is a terminal)
    std::string fail_call;       // N[:KIND][:persistent], counted from load; empty: none
};

// A scenario read, and the game folder it runs in.
struct SimRunPlan {
    std::string game_dir;
    std::vector<SimEvent> events;
    std::uint64_t end_ms = 0;  // the time of its end event, its last
};

// Reads the scenario and finds the game folder (the scenario's own unless
// options.game_dir names one). False, with "<file>:<line>: <reason>" or
// another reason in error, when the run cannot start; nothing has run then.
bool plan_sim_run(const SimRunOptions& options, SimRunPlan* plan, std::string* error);

// A replay under way.
struct SimReplay {
    bool started = false;  // the worker came through its start-up (it was not refused)
    bool looping = false;  // its loop goes on
    PassKeys keys{};
    std::uint64_t end_ms = 0;
    bool show_progress = false;
};

// Sets the world up for the plan (whose events it takes) and runs the
// worker's start-up.
void start_replay(const SimRunOptions& options, SimRunPlan* plan, SimReplay* replay);

// One pass of the worker's loop and the sleep that follows it. False once
// the loop is over (the scenario's end event stops it), and for a worker
// that never started its loop.
bool replay_pass(SimReplay* replay);

// The worker's shutdown, and the scenario run to its end.
void finish_replay(SimReplay* replay);

// Sets the simulated world up as a replay starts, before time 0 is reached:
// the world reset with the core attached, folder listings kept (only the run
// changes the game folder from here on), the script globals the INI names
// and the scenario's events.
void sim_begin_replay(const std::string& game_dir, const std::string& exe_path, std::uint32_t start_tick,
                      std::vector<SimEvent> events);

// The whole replay, from the plan to the finish. Returns 0 when the scenario
// ran to its end, 2 when it could not start (error says why).
int sim_run(const SimRunOptions& options, std::string* error);

// The platform calls the last run made, by kind, and the bytes it read: one
// "name: count" line each (what --stats prints).
std::string platform_call_counts();
