// Every tracking scenario replayed with the tick count wrapping through 2^32
// just after each of its events, and again 200 ms later (inside the settling
// and debounce windows): every timing is a difference of ticks, so the trace
// must come out exactly as recorded.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <set>
#include <sstream>
#include <string>

#include "platform/sim/sim_world.h"
#include "support/scenario_check.h"
#include "support/sim_fixture.h"
#include "tools/replay/sim_run.h"

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kFirstPassMs = 750;  // the start-up wait
constexpr std::uint64_t kPollMs = 50;        // the tracking scenarios keep the default
constexpr std::uint64_t kNever = std::numeric_limits<std::uint64_t>::max();

std::string slurp(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The distinct times at which the scenario's events fall.
std::set<std::uint64_t> event_times(const std::string& scenario)
{
    std::set<std::uint64_t> times;
    std::istringstream lines(scenario);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line.substr(0, line.find('#')));
        std::uint64_t time = 0;
        if (words >> time) times.insert(time);
    }
    return times;
}

std::uint64_t first_line_time(const std::string& trace, const std::string& text)
{
    const std::size_t at = trace.find("\t" + text);
    if (at == std::string::npos) return kNever;
    const std::size_t start = trace.rfind('\n', at);
    return std::stoull(trace.substr(start == std::string::npos ? 0 : start + 1));
}

// The first pass that sees an event at `time`.
std::uint64_t pass_after(std::uint64_t time)
{
    if (time <= kFirstPassMs) return kFirstPassMs;
    return kFirstPassMs + (time - kFirstPassMs + kPollMs - 1) / kPollMs * kPollMs;
}

TEST(TickWrap, TrackingTracesDoNotDependOnWhereTheTickCountWraps)
{
    int replays = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(ST_SCENARIO_DIR)) {
        const fs::path folder = entry.path();
        const std::string name = folder.filename().string();
        // Folders with options place their wrap themselves.
        if (name.rfind("tracking_", 0) != 0 || fs::exists(folder / "options")) continue;

        const std::string scenario = slurp(folder / "scenario.txt");
        const std::string expected = slurp(folder / "expected.trace");
        const std::set<std::uint64_t> times = event_times(scenario);
        ASSERT_FALSE(times.empty()) << name;
        const std::uint64_t end = *times.rbegin();
        // The objective warning is rate-limited against a tick that starts
        // at 0, so a wrap up to 2 s before the first warning would hold it
        // back; that is the warning's own rule, not a fault of the timings.
        const std::uint64_t first_warning = first_line_time(expected, "WAIT: DYOM objective temporarily invalid");

        std::set<std::uint64_t> wraps;
        for (std::uint64_t time : times)
            for (std::uint64_t delay : {10, 210}) wraps.insert(pass_after(time) + delay);

        for (std::uint64_t wrap : wraps) {
            if (wrap >= end) continue;
            if (first_warning != kNever && wrap <= first_warning && first_warning - wrap < 2000) continue;

            const fs::path copy = make_test_folder(name);
            fs::copy(folder, copy, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
            SimRunOptions options;
            options.scenario_path = (copy / "scenario.txt").string();
            options.capture_trace = true;
            // Tick 0 falls `wrap` ms after load, between two passes.
            options.start_tick = static_cast<std::uint32_t>(0 - wrap);
            std::string error;
            ASSERT_EQ(sim_run(options, &error), 0) << name << ": " << error;
            EXPECT_EQ(trace_to_compare(sim.trace, expected), expected) << name << " with the wrap at " << wrap << " ms";
            ++replays;
        }
    }
    EXPECT_GT(replays, 0);
}

}  // namespace
