#include "tools/sim/sim_run.h"

#include <sys/stat.h>

#include <vector>

#include "platform/platform.h"
#include "platform/sim/sim_world.h"
#include "runtime/worker.h"
#include "tools/sim/scenario.h"

namespace {

bool is_directory(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Scenario events name the globals that the INI configures; indices outside
// 0..16000 give the default, as the plugin itself does.
std::uint32_t configured_global(const char* key, std::int32_t fallback)
{
    const std::string ini = sim.windows_dir + "KAVRI_SoundTether.ini";
    std::int32_t v = os_ini_int("Advanced", key, fallback, ini.c_str());
    return static_cast<std::uint32_t>(v) > 16000u ? static_cast<std::uint32_t>(fallback)
                                                   : static_cast<std::uint32_t>(v);
}

}  // namespace

int sim_run(const SimRunOptions& options, std::string* error)
{
    std::vector<SimEvent> events;
    if (!parse_scenario(options.scenario_path, &events, error)) return 2;

    std::string game_dir = options.game_dir;
    if (game_dir.empty()) {
        std::size_t cut = options.scenario_path.find_last_of('/');
        game_dir = cut == std::string::npos ? "." : options.scenario_path.substr(0, cut);
    }
    if (!is_directory(game_dir)) {
        *error = "game folder '" + game_dir + "' does not exist";
        return 2;
    }
    if (options.exe_path.find_first_of("\\/") == std::string::npos) {
        *error = "--exe-path needs a folder part, such as C:\\Games\\gta_sa.exe";
        return 2;
    }

    sim_reset(game_dir, options.exe_path, options.start_tick);
    sim.mission_global = configured_global("MissionGlobal", 409);
    sim.objective_global = configured_global("ObjectiveGlobal", 9903);
    sim.code_global = configured_global("CodeGlobal", 9905);
    sim.events = std::move(events);
    sim.trace_to_stdout = options.trace_to_stdout ? 1 : 0;
    sim.capture_trace = options.capture_trace ? 1 : 0;

    reset_process_state();
    sim_advance_to(0);
    worker_main(nullptr);
    // A refused worker returns at once; the scenario still runs to its end.
    if (!sim.events.empty()) sim_advance_to(sim.events.back().time_ms);
    return 0;
}
