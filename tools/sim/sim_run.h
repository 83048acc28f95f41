// One replay of a scenario against a sound folder: the simulated process
// loads the DLL at time 0 and unloads it at the scenario's end.
#pragma once

#include <cstdint>
#include <string>

struct SimRunOptions {
    std::string scenario_path;
    std::string game_dir;  // empty: the scenario file's folder
    std::string exe_path = "C:\\Games\\GTA San Andreas\\gta_sa.exe";
    std::uint32_t start_tick = 1000000;
    bool trace_to_stdout = false;
    bool capture_trace = false;  // keep the trace in sim.trace
};

// Returns 0 when the scenario ran to its end, 2 when it could not be read
// (error then holds "<file>:<line>: <reason>" or another reason, and nothing
// has run).
int sim_run(const SimRunOptions& options, std::string* error);
