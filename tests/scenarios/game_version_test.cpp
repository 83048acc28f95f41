// On any game version but 1.0 US the plugin follows neither the pause nor
// the sliders: replayed with "game-version other" and with the game paused,
// in its menu and its sliders moved, a scenario writes exactly its recorded
// trace plus one start-up line, and the sound card is told exactly the same
// things at the same moments.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/sim/sim_multimedia.h"
#include "platform/sim/sim_world.h"
#include "support/scenario_check.h"
#include "support/sim_fixture.h"
#include "tools/replay/sim_run.h"

namespace fs = std::filesystem;

namespace {

struct Replay {
    std::string trace;
    std::vector<std::string> commands;  // "<ms> <command> -> <result> <reply>"
    std::vector<std::string> events;    // "<ms> <kind> <source> <frame> <frames> <volume>"
};

using TimedEvents = std::vector<std::pair<std::uint64_t, std::string>>;

std::string slurp(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The scenario text with `extra` events merged in by time, each after the
// events already at its time.
std::string merged(const std::string& scenario, const TimedEvents& extra)
{
    std::istringstream lines(scenario);
    std::string out;
    std::size_t next = 0;
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line.substr(0, line.find('#')));
        std::uint64_t time = 0;
        if (words >> time)
            for (; next < extra.size() && extra[next].first < time; ++next)
                out += std::to_string(extra[next].first) + " " + extra[next].second + "\n";
        out += line + "\n";
    }
    return out;
}

Replay replay(const std::string& name, const TimedEvents& extra)
{
    const fs::path copy = make_test_folder(name + (extra.empty() ? ".plain" : ".other"));
    fs::copy(fs::path(ST_SCENARIO_DIR) / name, copy,
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    const std::string scenario = merged(slurp(copy / "scenario.txt"), extra);
    std::ofstream(copy / "scenario.txt", std::ios::binary) << scenario;

    SimRunOptions options;
    options.scenario_path = (copy / "scenario.txt").string();
    options.capture_trace = true;
    std::string error;
    EXPECT_EQ(sim_run(options, &error), 0) << error;
    Replay r;
    r.trace = sim.trace;
    for (const SimMciRecord& c : sim.sound.commands)
        r.commands.push_back(std::to_string(c.time_ms) + " " + sim_mci_command(c) + " -> " + std::to_string(c.result) +
                             " " + sim_mci_reply(c));
    for (const SimSoundEvent& e : sim.sound.events)
        r.events.push_back(std::to_string(e.time_ms) + " " + std::to_string(static_cast<int>(e.kind)) + " " +
                           std::to_string(e.source) + " " + std::to_string(e.frame) + " " + std::to_string(e.frames) +
                           " " + std::to_string(e.volume));
    expect_nothing_left_open();
    return r;
}

TEST(GameVersionOther, NothingDiffersButOneStartUpLine)
{
    const std::string line = "750\tGAME VERSION: not GTA SA 1.0 US; pause and volume sliders not followed\n";
    const std::string last_fixed_line =
        "NO-ECHO: One active instance, per-channel and prefixed-path dedupe; queued narration. F11 diagnostic.\n";
    for (const char* name : {"director_narration_order", "director_crossfade", "hotkeys_f10_toggle"}) {
        SCOPED_TRACE(name);
        const Replay plain = replay(name, {});
        const std::string expected = slurp(fs::path(ST_SCENARIO_DIR) / name / "expected.trace");
        ASSERT_EQ(trace_to_compare(plain.trace, expected), expected);
        ASSERT_FALSE(plain.events.empty());

        // Paused, in the menu and with the sliders moved across the whole run,
        // every move landing between two of the scenario's own events.
        const TimedEvents game = {
            {0, "game-version other"}, {1110, "pause 1"}, {1330, "radio-volume 10"},
            {1870, "sfx-volume 0"},    {2410, "pause 0"}, {2630, "menu 1"},
            {3170, "radio-volume 64"}, {3390, "menu 0"},  {3530, "pause 1"},
        };
        const Replay other = replay(name, game);
        std::string with_line = plain.trace;
        const std::size_t at = with_line.find(last_fixed_line);
        ASSERT_NE(at, std::string::npos);
        with_line.insert(at + last_fixed_line.size(), line);
        EXPECT_EQ(other.trace, with_line);
        EXPECT_EQ(other.commands, plain.commands);
        EXPECT_EQ(other.events, plain.events);
    }
}

}  // namespace
