#include "support/scenario_check.h"

#include <filesystem>
#include <fstream>
#include <sstream>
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

}  // namespace

ScenarioOutcome run_scenario_folder(const std::string& name)
{
    ScenarioOutcome outcome{};
    const fs::path source = fs::path(ST_SCENARIO_DIR) / name;
    const fs::path copy = make_test_folder(name);
    fs::copy(source, copy, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    fs::remove(copy / "expected.trace");

    SimRunOptions options;
    options.scenario_path = (copy / "scenario.txt").string();
    options.capture_trace = true;
    std::istringstream extra(slurp(source / "options"));
    for (std::string word; extra >> word;) {
        std::string value;
        extra >> value;
        if (word == "--start-tick") options.start_tick = static_cast<std::uint32_t>(std::stoull(value));
        if (word == "--exe-path") options.exe_path = value;
    }
    outcome.status = sim_run(options, &outcome.error);
    outcome.trace = sim.trace;
    outcome.expected = slurp(source / "expected.trace");
    outcome.game_dir = copy.string();
    return outcome;
}
