// What the start-up hands from one area to another; the start-up block, the
// pass and the shutdown themselves are replayed by the scenario tests.
#include <gtest/gtest.h>

#include "platform/sim/sim_world.h"
#include "support/sim_fixture.h"
#include "tracking/mission_tracker.h"
#include "tracking/tracking_state.h"
#include "worker/worker.h"

namespace {

class WorkerTest : public SimTest {};

TEST_F(WorkerTest, TheConfiguredObjectiveOffsetSeedsTheTracker)
{
    write_file("KAVRI_SoundTether.ini", "[Advanced]\nObjectiveOffset=3\n");
    SimEvent unload{};
    unload.kind = SimEventKind::end;
    sim.events.push_back(unload);
    worker_main(nullptr);
    EXPECT_EQ(tracking.tracker.stage_offset, 3);
}

}  // namespace
