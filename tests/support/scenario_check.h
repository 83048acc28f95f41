// Runs a scenario folder from tests/scenarios in a scratch copy and compares
// its trace with the folder's expected.trace.
//
// A scenario folder holds scenario.txt, expected.trace, the files the
// scenario puts or the INI it needs, and optionally `options` with extra
// command-line options (for instance --start-tick 4294966000).
#pragma once

#include <string>

struct ScenarioOutcome {
    int status;
    std::string error;
    std::string trace;     // "<ms>\t<line>" per line
    std::string expected;  // the folder's expected.trace
    std::string game_dir;  // the scratch copy the run used
};

ScenarioOutcome run_scenario_folder(const std::string& name);
