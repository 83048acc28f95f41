// One replay of a scenario against a sound folder: the simulated process
// loads the DLL at time 0 and unloads it at the scenario's end.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/sim/sim_world.h"
#include "tools/sim/check_findings.h"

struct SimRunOptions {
    std::string scenario_path;
    std::string game_dir;  // empty: the scenario file's folder
    std::string exe_path = "C:\\Games\\GTA San Andreas\\gta_sa.exe";
    std::uint32_t start_tick = 1000000;
    bool trace_to_stdout = false;
    bool capture_trace = false;  // keep the trace in sim.trace
    std::string mix_path;        // --mix: render what sounded into this WAV file
    std::string timeline_path;   // --timeline: draw the run into this SVG file
    std::string report_path;     // --report: the page with the check, the timeline and the mix
    // The check the report shows; nullptr: the folder of the scenario's
    // first mission code is checked.
    const FolderCheck* check = nullptr;
    std::string log_path;        // --log: append the plugin's log to this file too
    std::string title;           // the timeline's heading; empty: the scenario's path
    bool show_progress = false;  // report long work on standard error (the command line: when it is a terminal)
    std::string fail_call;       // --fail-call N[:KIND][:persistent], counted from load; empty: none
};

// Sets the simulated world up as a replay starts, before time 0 is reached:
// the world reset with the core attached, folder listings kept (only the run
// changes the game folder from here on), the script globals the INI names
// and the scenario's events.
void sim_begin_replay(const std::string& game_dir, const std::string& exe_path, std::uint32_t start_tick,
                      std::vector<SimEvent> events);

// Returns 0 when the scenario ran to its end, 2 when it could not be read
// or an output file cannot be created (error then holds "<file>:<line>:
// <reason>" or another reason, and nothing has run), 1 when it ran but
// writing the mix, the timeline or the report failed (error says which).
int sim_run(const SimRunOptions& options, std::string* error);

// The platform calls the last run made, by kind, and the bytes it read: one
// "name: count" line each (what --stats prints).
std::string platform_call_counts();
