// Runs a scenario folder from tests/scenarios in a scratch copy and compares
// its trace with the folder's expected.trace.
//
// A scenario folder holds scenario.txt, expected.trace, the files the
// scenario puts or the INI it needs, and optionally `options` with extra
// command-line options (for instance --start-tick 4294966000).
//
// The start-up block is the same in almost every run, so only the scenarios
// about the start-up keep it in their expected.trace: a trace is compared
// whole when its expected trace holds the block, and without its block when
// not.
#pragma once

#include <cstddef>
#include <string>

// Where a trace's start-up block lies: from the banner line to the last fixed
// description line ("NO-ECHO: ..."), with the start-up lines that follow it
// before the first pass (the "GAME VERSION: ..." line). [begin, end) in
// bytes, whole lines; begin == end when the trace holds no whole block.
struct StartupBlock {
    std::size_t begin;
    std::size_t end;
};
StartupBlock find_startup_block(const std::string& trace);

// What a run's `trace` must equal for `expected`: the whole trace when
// `expected` holds a start-up block, else the trace without its block.
std::string trace_to_compare(const std::string& trace, const std::string& expected);

struct ScenarioOutcome {
    int status;
    std::string error;
    std::string trace;     // "<ms>\t<line>" per line, as the simulator wrote it
    std::string compared;  // trace_to_compare(trace, expected)
    std::string expected;  // the folder's expected.trace
    std::string game_dir;  // the scratch copy the run used
};

ScenarioOutcome run_scenario_folder(const std::string& name);
