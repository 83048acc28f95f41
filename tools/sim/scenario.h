// Reads a scenario file: one timed event per line.
#pragma once

#include <string>
#include <vector>

#include "platform/sim/sim_world.h"

// Parses the scenario at path. On failure returns false with
// "<file>:<line>: <reason>" in error and leaves events unspecified.
bool parse_scenario(const std::string& path, std::vector<SimEvent>* events, std::string* error);
