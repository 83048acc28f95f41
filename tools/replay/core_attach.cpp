/*
 * Stores addresses, not copies, so later changes to either value show through.
 */
#include "tools/replay/core_attach.h"

#include "platform/sim/sim_world.h"
#include "runtime/settings.h"
#include "worker/worker.h"

void sim_attach_core()
{
    sim.running_flag = &running;
    sim.press_hold_ms = &settings.PollMs;
}
