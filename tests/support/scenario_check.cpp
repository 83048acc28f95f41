/*
 * Runs a scenario folder in a scratch copy and returns what the run traced beside what was
 * expected. run_scenario_folder copies the folder, turns its options file into SimRunOptions, runs
 * the simulator and copies the trace out of the global sim. The trace helpers work on text alone,
 * with byte offsets that lie on a line start or at the end of the text.
 */
#include "support/scenario_check.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/sim/sim_world.h"
#include "support/sim_fixture.h"
#include "tools/replay/sim_run.h"

namespace fs = std::filesystem;

namespace {

std::string slurp(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The text of the line that begins at `at` (after its time and tab) starts
// with `prefix`.
bool line_starts_with(const std::string& trace, std::size_t at, const char* prefix)
{
    const std::size_t tab = trace.find('\t', at);
    const std::size_t eol = trace.find('\n', at);
    // The tab must belong to this line: in "abc\n5\tx" from 0 the tab is at 5, past the line end
    // at 3, so it does not count. On a last line without a newline eol is npos, which no tab
    // exceeds.
    if (tab == std::string::npos || tab > eol) return false;
    return trace.compare(tab + 1, std::char_traits<char>::length(prefix), prefix) == 0;
}

std::size_t next_line(const std::string& trace, std::size_t at)
{
    const std::size_t eol = trace.find('\n', at);
    return eol == std::string::npos ? trace.size() : eol + 1;
}

}  // namespace

StartupBlock find_startup_block(const std::string& trace)
{
    std::size_t begin = 0;
    while (begin < trace.size() && !line_starts_with(trace, begin, "=== KAVRI SoundTether v"))
        begin = next_line(trace, begin);
    std::size_t end = begin;
    while (end < trace.size() && !line_starts_with(trace, end, "NO-ECHO: ")) end = next_line(trace, end);
    // A missing banner and a banner with no NO-ECHO line after it both end here. The empty range
    // lies at the end of the text, so trace_to_compare then cuts nothing.
    if (end == trace.size()) return {trace.size(), trace.size()};
    end = next_line(trace, end);
    while (end < trace.size() && line_starts_with(trace, end, "GAME VERSION: ")) end = next_line(trace, end);
    return {begin, end};
}

std::string trace_to_compare(const std::string& trace, const std::string& expected)
{
    const StartupBlock held = find_startup_block(expected);
    if (held.begin != held.end) return trace;
    const StartupBlock block = find_startup_block(trace);
    return trace.substr(0, block.begin) + trace.substr(block.end);
}

ScenarioOutcome run_scenario_folder(const std::string& name)
{
    ScenarioOutcome outcome{};
    const fs::path source = fs::path(ST_SCENARIO_DIR) / name;
    const fs::path copy = make_test_folder(name);
    fs::copy(source, copy, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    // The run gets a folder without the expected trace; the text to compare with is read from the
    // source folder below.
    fs::remove(copy / "expected.trace");

    SimRunOptions options;
    options.scenario_path = (copy / "scenario.txt").string();
    options.capture_trace = true;
    std::istringstream extra(slurp(source / "options"));
    // Words are taken in pairs, so an option needs one value without spaces, and an unknown option
    // is skipped with its value. A missing options file reads as empty text and sets nothing.
    for (std::string word; extra >> word;) {
        std::string value;
        extra >> value;
        // Parsed wide and then narrowed: 4294966000 is beyond a signed 32-bit number but fits
        // here, 1296 below the wrap.
        if (word == "--start-tick") options.start_tick = static_cast<std::uint32_t>(std::stoull(value));
        if (word == "--exe-path") options.exe_path = value;
    }
    outcome.status = sim_run(options, &outcome.error);
    outcome.trace = sim.trace;
    outcome.expected = slurp(source / "expected.trace");
    outcome.compared = trace_to_compare(outcome.trace, outcome.expected);
    outcome.game_dir = copy.string();
    return outcome;
}
