// Every folder under tests/scenarios is one replay whose trace must match its
// expected.trace exactly, and after which nothing is left open or allocated.
//
// To record a new expectation, run with ST_RECORD_TRACES=1 once and read the
// written expected.trace line by line before committing it.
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

class ScenarioTrace : public ::testing::TestWithParam<std::string> {};

TEST_P(ScenarioTrace, MatchesExpectedTraceAndLeavesNothingOpen)
{
    ScenarioOutcome outcome = run_scenario_folder(GetParam());
    ASSERT_EQ(outcome.status, 0) << outcome.error;

    if (std::getenv("ST_RECORD_TRACES")) {
        std::ofstream(fs::path(ST_SCENARIO_DIR) / GetParam() / "expected.trace", std::ios::binary) << outcome.trace;
        GTEST_SKIP() << "recorded";
    }
    EXPECT_EQ(outcome.trace, outcome.expected);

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
