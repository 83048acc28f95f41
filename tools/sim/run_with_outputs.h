// A replay composed with what it is rendered into: the mix, the timeline and
// the report page (soundtether-sim run, play-through and report).
#pragma once

#include <string>

#include "tools/check/check_findings.h"
#include "tools/replay/sim_run.h"

struct RunOutputs {
    std::string mix_path;       // --mix: render what sounded into this WAV file
    std::string timeline_path;  // --timeline: draw the run into this SVG file
    std::string report_path;    // --report: the page with the check, the timeline and the mix
    // The check the report shows; nullptr: the folder of the scenario's
    // first mission code is checked.
    const FolderCheck* check = nullptr;
    std::string title;  // the timeline's heading; empty: the scenario's path
};

// Replays the scenario and writes its outputs. Every output (and the log,
// options.log_path) is made writable before anything runs. Returns 0 when the
// scenario ran to its end and every output was written, 2 when it could not
// be read or an output cannot be created (error then holds "<file>:<line>:
// <reason>" or another reason, and nothing has run), 1 when it ran but
// writing the mix, the timeline or the report failed (error says which).
int run_with_outputs(const SimRunOptions& options, const RunOutputs& outputs, std::string* error);
