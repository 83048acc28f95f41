/*
 * Runs one scenario against the global simulated world, sim, and leaves the results there. The
 * steps have a fixed order: plan_sim_run checks the input, start_replay resets and fills the world
 * and starts the worker, replay_pass is called until it returns false, and finish_replay shuts the
 * worker down. sim_run does all this in one go. SimReplay carries the state between passes, but
 * the world itself is a single global, so two replays cannot be under way at once.
 */
#include "tools/replay/sim_run.h"

#include <cstdio>
#include <vector>

#include "platform/platform.h"
#include "platform/sim/sim_countdown.h"
#include "platform/sim/sim_folders.h"
#include "platform/sim/sim_host.h"
#include "platform/sim/sim_world.h"
#include "runtime/settings.h"
#include "tools/replay/core_attach.h"
#include "tools/replay/scenario.h"

namespace {

bool is_directory(const std::string& path)
{
    return sim_host_kind(path) == SimHostKind::directory;
}

// Scenario events name the globals that the INI configures; indices outside
// 0..16000 give the default, as the plugin itself does.
std::uint32_t configured_global(const char* key, std::int32_t fallback)
{
    const std::string ini = sim.windows_dir + "KAVRI_SoundTether.ini";
    std::int32_t v = os_ini_int("Advanced", key, fallback, ini.c_str());
    // The cast turns a negative value into a very large one, so one comparison covers both ends:
    // -1 becomes 4294967295 and gives the fallback, while 16000 is kept.
    return static_cast<std::uint32_t>(v) > 16000u ? static_cast<std::uint32_t>(fallback)
                                                  : static_cast<std::uint32_t>(v);
}

}  // namespace

bool plan_sim_run(const SimRunOptions& options, SimRunPlan* plan, std::string* error)
{
    if (!parse_scenario(options.scenario_path, &plan->events, error)) return false;
    // The run ends at the scenario's end event, its last.
    plan->end_ms = plan->events.back().time_ms;
    plan->game_dir = options.game_dir;
    if (plan->game_dir.empty()) {
        std::size_t cut = options.scenario_path.find_last_of(sim_host_separators());
        plan->game_dir = cut == std::string::npos ? "." : options.scenario_path.substr(0, cut);
    }
    if (!is_directory(plan->game_dir)) {
        *error = "game folder '" + plan->game_dir + "' does not exist";
        return false;
    }
    if (options.exe_path.find_first_of("\\/") == std::string::npos) {
        *error = "--exe-path needs a folder part, such as C:\\Games\\gta_sa.exe";
        return false;
    }
    return true;
}

void start_replay(const SimRunOptions& options, SimRunPlan* plan, SimReplay* replay)
{
    *replay = SimReplay{};
    replay->end_ms = plan->end_ms;
    replay->show_progress = options.show_progress;
    // This call resets the world, so the settings below are made after it. It also takes the
    // plan's events, which is why the code below reads the end time from plan->end_ms and not from
    // the list.
    sim_begin_replay(plan->game_dir, options.exe_path, options.start_tick, std::move(plan->events));
    if (!options.fail_call.empty()) sim_countdown_arm_text(options.fail_call);
    sim.trace_to_stdout = options.trace_to_stdout ? 1 : 0;
    sim.log_copy_path = options.log_path;
    sim.capture_trace = options.capture_trace ? 1 : 0;
    // A one-hour run stays light without the samples; only the mix needs them.
    sim.sound.keep_samples = options.keep_samples ? 1 : 0;

    sim.show_progress = options.show_progress ? 1 : 0;
    sim.progress_end_ms = plan->end_ms;

    reset_process_state();
    sim_advance_to(0);
    // A refused worker returns at once, with no loop and no shutdown.
    replay->started = worker_start_up() != 0;
    // A worker can come through its start-up and still find the flag cleared; it then makes no
    // pass, but finish_replay shuts it down.
    replay->looping = replay->started && running != 0;
}

bool replay_pass(SimReplay* replay)
{
    if (!replay->looping) return false;
    main_loop_pass(&replay->keys);
    os_sleep(static_cast<std::uint32_t>(settings.PollMs));
    // Read after both the pass and the sleep, so a flag cleared during either ends the loop now
    // and not one pass later.
    replay->looping = running != 0;
    return replay->looping;
}

void finish_replay(SimReplay* replay)
{
    replay->looping = false;
    if (replay->started) worker_shut_down();
    // The scenario still runs to its end, past a refused worker too.
    if (!sim.events.empty()) sim_advance_to(sim.events.back().time_ms);
    // The carriage return goes back over the progress line, and the empty string padded to 30
    // blanks wipes what a longer one left. Only whole seconds are shown: 2500 ms prints as 2.
    if (replay->show_progress)
        std::fprintf(stderr, "\rsoundtether-sim: replayed %llu s%30s\n",
                     static_cast<unsigned long long>(replay->end_ms / 1000), "");
}

void sim_begin_replay(const std::string& game_dir, const std::string& exe_path, std::uint32_t start_tick,
                      std::vector<SimEvent> events)
{
    sim_reset(game_dir, exe_path, start_tick);
    sim_attach_core();
    sim_keep_folder_listings(true);
    // configured_global builds the INI's path from sim.windows_dir, so these calls have to follow
    // the reset.
    sim.mission_global = configured_global("MissionGlobal", 409);
    sim.objective_global = configured_global("ObjectiveGlobal", 9903);
    sim.code_global = configured_global("CodeGlobal", 9905);
    sim.events = std::move(events);
}

int sim_run(const SimRunOptions& options, std::string* error)
{
    SimRunPlan plan;
    if (!plan_sim_run(options, &plan, error)) return 2;
    SimReplay replay;
    start_replay(options, &plan, &replay);
    // The body is empty because the condition itself makes the pass.
    while (replay_pass(&replay)) {
    }
    finish_replay(&replay);
    return 0;
}

std::string platform_call_counts()
{
    const SimFileCalls& f = sim.file_calls;
    const SimOtherCalls& o = sim.other_calls;
    // The order of the rows is the order of the printed lines.
    const struct {
        const char* name;
        std::uint64_t count;
    } counts[] = {
        {"attribute_queries", f.attribute_queries},
        {"listings", f.listings},
        {"listing_steps", f.listing_steps},
        {"file_opens", f.file_opens},
        {"file_reads", f.file_reads},
        {"bytes_read", f.bytes_read},
        {"mci_commands", o.mci_commands},
        {"waveout_calls", o.waveout_calls},
        {"allocations", o.allocations},
        {"game_memory_reads", o.game_memory_reads},
    };
    std::string text;
    for (const auto& c : counts) text += std::string(c.name) + ": " + std::to_string(c.count) + "\n";
    return text;
}
