// The mission report: one HTML page that opens from disk in any current
// browser, with nothing fetched: check's verdict and findings in stage
// order, the run's timeline (zoomable, a playhead, click to hear from
// there), the run's mix and every file of the folder to listen to, all
// embedded. Its script and style are tools/render/report/*, built in.
#pragma once

#include <cstdint>
#include <string>

#include "tools/check/check_findings.h"

struct ReportInput {
    std::string title;
    std::uint64_t end_ms = 0;
    const std::string* trace = nullptr;  // the run's captured log
    const FolderCheck* check = nullptr;  // nullptr: no folder was checked (check_note says why)
    std::string check_note;
    std::string mix_mp3;  // the mix, encoded; empty: none (mix_note says why)
    std::string mix_note;
};

// The page for the run just replayed (sim.sound, sim.events) and `in`.
std::string report_page(const ReportInput& in);

// The page, written to path. False, with the reason ("<label>: ...", the
// label the caller names the file by), when it cannot be.
bool write_report(const std::string& path, const char* label, const ReportInput& in, std::string* error);
