#include "support/checked_replay.h"

#include <cstddef>

#include "director/upkeep.h"
#include "platform/platform.h"
#include "platform/sim/sim_world.h"
#include "runtime/settings.h"
#include "support/channel_check.h"
#include "worker/worker.h"

CheckedReplay replay_checked(std::string (*check_pass)())
{
    CheckedReplay outcome;
    const std::uint64_t end_ms = sim.events.empty() ? 0 : sim.events.back().time_ms;
    reset_process_state();
    sim_advance_to(0);

    // The worker's own start-up (mutex, the 750 ms wait, settings, banner);
    // an unload at 750, after every event due by then, lets it shut down
    // before its loop, and the passes below are its loop.
    if (end_ms > 750) {
        SimEvent unload{};
        unload.kind = SimEventKind::end;
        unload.time_ms = 750;
        std::size_t at = 0;
        while (at < sim.events.size() && sim.events[at].time_ms <= 750) ++at;
        sim.events.insert(sim.events.begin() + static_cast<std::ptrdiff_t>(at), unload);
    }
    worker_main(nullptr);
    // A refused worker (the mutex not created, or another instance holding
    // it) returns at once, before its wait: it has no loop to drive, and the
    // scenario runs to its end without it, as in soundtether-sim run.
    const bool refused = sim.now_ms < 750;
    if (refused) sim_advance_to(end_ms);
    if (end_ms > 750 && !refused) {
        sim.ended = 0;
        running = 1;
        PassKeys keys{};
        for (;;) {
            main_loop_pass(&keys);
            ++outcome.passes;
            const std::string problem = check_pass();
            if (!problem.empty()) {
                outcome.ok = false;
                outcome.failed_ms = sim.now_ms;
                outcome.problem = problem;
                break;
            }
            os_sleep(static_cast<std::uint32_t>(settings.PollMs));
            if (running == 0) break;
        }
        stop_all_audio();  // the worker's shutdown
    }
    if (outcome.ok) {
        const std::string left = check_nothing_left_open();
        if (!left.empty()) {
            outcome.ok = false;
            outcome.failed_ms = sim.now_ms;
            outcome.problem = "after the shutdown: " + left;
        }
    }
    return outcome;
}
