// Reads a scenario file: one timed event per line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/sim/sim_world.h"

// The longest replay: one week of virtual time. A pass of the main loop costs
// the simulator a few microseconds, so an idle week replays in seconds and a
// busy one in minutes; an event later than this is refused rather than run
// for days.
constexpr std::uint64_t kScenarioMaxMs = 7ull * 24 * 60 * 60 * 1000;

// Parses the scenario at path. On failure returns false with
// "<file>:<line>: <reason>" in error and leaves events unspecified.
bool parse_scenario(const std::string& path, std::vector<SimEvent>* events, std::string* error);
