// The plugin clock reads the tick count with the game's paused time left out.
#include <cstdint>

#include "platform/platform.h"
#include "platform/sim/sim_world.h"
#include "runtime/plugin_clock.h"
#include "runtime/runtime_state.h"
#include "support/sim_fixture.h"

namespace {

class PluginClockTest : public SimTest {
protected:
    // The tick count wraps 300 ms after load.
    void SetUp() override
    {
        SimTest::SetUp();
        sim_reset(game_dir, "C:\\Games\\GTA San Andreas\\gta_sa.exe", 0xFFFFFFFFu - 299u);
        runtime.clock = PluginClock{};
    }
    static void wait_ms(std::uint64_t ms) { sim_advance_to(sim.now_ms + ms); }
};

TEST_F(PluginClockTest, NeverPausedItIsTheTickCount)
{
    for (int step = 0; step < 8; ++step) {
        EXPECT_EQ(plugin_ticks(), os_tick_count()) << sim.now_ms;
        wait_ms(70);
    }
    thaw_plugin_clock();  // not stopped: nothing to take out
    EXPECT_EQ(plugin_ticks(), os_tick_count());
}

TEST_F(PluginClockTest, PausedTimeIsLeftOutAcrossTheWrap)
{
    wait_ms(100);
    freeze_plugin_clock();
    const std::uint32_t at_pause = plugin_ticks();
    wait_ms(1000);          // the tick count wraps during the pause
    freeze_plugin_clock();  // already stopped: the stop time stays
    EXPECT_EQ(plugin_ticks(), at_pause);
    thaw_plugin_clock();
    EXPECT_EQ(plugin_ticks(), at_pause);
    wait_ms(50);
    EXPECT_EQ(plugin_ticks(), at_pause + 50u);
    freeze_plugin_clock();
    wait_ms(4000);
    thaw_plugin_clock();
    wait_ms(25);
    EXPECT_EQ(plugin_ticks(), at_pause + 75u);
    EXPECT_EQ(os_tick_count() - plugin_ticks(), 5000u);
}

}  // namespace
