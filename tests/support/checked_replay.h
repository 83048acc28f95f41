// A replay that soundtether-sim would run, with the worker's loop driven from
// here so that something can be checked after every pass: for the soak and
// the fault sweep (no test framework needed).
#pragma once

#include <cstdint>
#include <string>

// What the checks found.
struct CheckedReplay {
    bool ok = true;
    std::uint64_t failed_ms = 0;  // the pass that failed, or the shutdown
    std::string problem;          // what did not hold
    std::uint64_t passes = 0;
};

// Runs the replay that sim_begin_replay set up, from load to the scenario's
// end: the worker's start-up, then its loop with check_pass after every pass
// (it returns what does not hold, or empty), stopping at the first problem;
// then the worker's shutdown, after which nothing may be left open. The world
// is left as the run ends; the caller resets it.
CheckedReplay replay_checked(std::string (*check_pass)());
