// Every folder under tests/scenarios is one replay whose trace must match its
// expected.trace exactly (the start-up block only where it holds one:
// support/scenario_check.h), and after which nothing is left open or
// allocated.
//
// To record a new expectation, run with ST_RECORD_TRACES=1 once and read the
// written expected.trace line by line before committing it. A recording keeps
// the start-up block only where the expected trace held it; a new scenario
// about the start-up takes it by hand (from a run's --trace).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/sim/sim_world.h"
#include "support/scenario_check.h"
#include "support/sim_fixture.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> scenario_names()
{
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(ST_SCENARIO_DIR))
        if (entry.is_directory() && fs::exists(entry.path() / "scenario.txt"))
            names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The start-up block is left out of the comparison only where the expected
// trace leaves it out, and then exactly the block: the banner to the last
// fixed line and the start-up lines after it, not the first pass.
TEST(StartupBlock, IsComparedWhereTheExpectedTraceHoldsIt)
{
    const std::string block =
        "750\t=== KAVRI SoundTether v9.9.9 | No Echo / Persistent Cues ===\n"
        "750\tROOT: C:\\Games\\\n"
        "750\tCONFIG warning: unknown key Foo\n"
        "750\tNO-ECHO: One active instance\n";
    const std::string version = "750\tGAME VERSION: not GTA SA 1.0 US; pause and volume sliders not followed\n";
    const std::string pass = "750\tMISSION DETECTED: waiting\n1000\tOBJECTIVE EVENT stage=1\n";
    const struct {
        const char* what;
        std::string trace;
        std::string expected;
        std::string compared;
    } cases[] = {
        {"held: whole", block + pass, block + pass, block + pass},
        {"held, another version: whole", block + pass, "1\t=== KAVRI SoundTether v0\n1\tNO-ECHO: x\n" + pass,
         block + pass},
        {"not held: dropped", block + pass, pass, pass},
        {"not held: the game-version line goes with it", block + version + pass, pass, pass},
        {"a run that ends inside the start-up keeps it", "750\t=== KAVRI SoundTether v1\n750\tROOT: C:\\\n", "",
         "750\t=== KAVRI SoundTether v1\n750\tROOT: C:\\\n"},
        {"no block at all", "2100\tF11 mission=0\n", "2100\tF11 mission=0\n", "2100\tF11 mission=0\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(trace_to_compare(c.trace, c.expected), c.compared) << c.what;
}

class ScenarioTrace : public ::testing::TestWithParam<std::string> {};

TEST_P(ScenarioTrace, MatchesExpectedTraceAndLeavesNothingOpen)
{
    ScenarioOutcome outcome = run_scenario_folder(GetParam());
    ASSERT_EQ(outcome.status, 0) << outcome.error;

    if (std::getenv("ST_RECORD_TRACES")) {
        std::ofstream(fs::path(ST_SCENARIO_DIR) / GetParam() / "expected.trace", std::ios::binary) << outcome.compared;
        GTEST_SKIP() << "recorded";
    }
    EXPECT_EQ(outcome.compared, outcome.expected);

    expect_nothing_left_open();
}

INSTANTIATE_TEST_SUITE_P(Scenarios, ScenarioTrace, ::testing::ValuesIn(scenario_names()),
                         [](const ::testing::TestParamInfo<std::string>& param) {
                             std::string name = param.param;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

}  // namespace
