/*
 * Checks how fault rules and a world reset act on the one shared `sim` state behind the os_ calls.
 * One test sets rules with sim_fail, takes them back with sim_heal and reads the effect from
 * whether files open and memory is granted. The other dirties the world in many ways at once,
 * calls sim_reset, then looks both at the fields of `sim` and at the handles handed out next.
 */
#include <filesystem>
#include <string>

#include "platform/platform.h"
#include "platform/sim/sim_countdown.h"
#include "platform/sim/sim_decoder_heap.h"
#include "platform/sim/sim_folders.h"
#include "platform/sim/sim_multimedia.h"
#include "platform/sim/sim_world.h"
#include "support/sim_fixture.h"

class SimWorldTest : public SimTest {};

namespace {

const char* const kExe = "C:\\Games\\GTA San Andreas\\gta_sa.exe";

}  // namespace

// Healing names one rule by kind and pattern; the others keep failing.
TEST_F(SimWorldTest, HealingRemovesOnlyTheRuleItNames)
{
    write_file("a.wav", "a");
    write_file("b.wav", "b");
    const char* a = "C:\\Games\\GTA San Andreas\\a.wav";
    const char* b = "C:\\Games\\GTA San Andreas\\b.wav";
    // Patterns ignore case, so "A.*" catches a.wav and leaves b.wav to its own rule.
    sim_fail(SimFault::file_open, "A.*");
    sim_fail(SimFault::file_open, "b.wav");
    sim_fail(SimFault::alloc);
    EXPECT_EQ(os_file_open_read(a), kNoHandle);
    EXPECT_EQ(os_file_open_read(b), kNoHandle);

    sim_heal(SimFault::file_open, "b.wav");
    sim_heal(SimFault::file_open, "*");  // names no rule: nothing changes
    // As a glob "*" would cover a.wav too; that it still fails shows healing compares pattern text
    // and does not match files.
    EXPECT_EQ(os_file_open_read(a), kNoHandle);
    const OsHandle opened = os_file_open_read(b);
    EXPECT_NE(opened, kNoHandle);
    os_file_close(opened);
    EXPECT_EQ(os_reserve(16), nullptr);

    sim_heal();
    const OsHandle again = os_file_open_read(a);
    EXPECT_NE(again, kNoHandle);
    os_file_close(again);
    void* memory = os_reserve(16);
    EXPECT_NE(memory, nullptr);
    os_release(memory);
}

// Whatever the old world held open, changed or armed, a reset world starts
// as a loaded one: handles from the start, nothing counted, its layer gone.
TEST_F(SimWorldTest, AResetWorldKeepsNothingOfTheOldOne)
{
    write_file("sounds/1_.wav", "x");
    sim_keep_folder_listings(true);
    const OsHandle file = os_file_open_read("C:\\Games\\GTA San Andreas\\sounds\\1_.wav");
    ASSERT_NE(file, kNoHandle);
    OsDirEntry entry;
    // The file, this search and the wave device below are left open on purpose: the reset has to
    // close them.
    ASSERT_NE(os_find_first("C:\\Games\\GTA San Andreas\\sounds\\*", &entry), kNoHandle);
    ASSERT_EQ(os_append_line("C:\\Games\\GTA San Andreas\\KAVRI_SoundTether.log", "x", 1), 1);
    const std::string layer = sim.layer.path;
    ASSERT_FALSE(layer.empty());
    const OsWaveFormat format{1, 1, 44100, 88200, 2, 16, 0};
    OsHandle device = kNoHandle;
    ASSERT_EQ(os_wave_open(&device, &format), 0u);
    // Freed at once, so no block stays live, but the peak is now above zero and the reset must
    // clear it.
    os_decoder_free(os_decoder_malloc(1000));
    sim_fail(SimFault::alloc);
    sim_countdown_arm_text("5");
    sim_set_global(409, 1);
    os_sleep(700);

    sim_reset(game_dir, kExe, 1000000);
    expect_nothing_left_open();
    EXPECT_FALSE(std::filesystem::exists(layer));
    EXPECT_TRUE(sim.layer.path.empty());
    EXPECT_EQ(sim.now_ms, 0u);
    EXPECT_EQ(os_read_global(409), 0);
    EXPECT_FALSE(sim_keeping_folder_listings());
    EXPECT_EQ(sim.countdown.armed, 0);
    EXPECT_EQ(sim_call_total(), 0u);
    EXPECT_EQ(sim.decoder_heap.peak_bytes, 0u);
    EXPECT_TRUE(sim.sound.sources.empty());
    EXPECT_TRUE(sim.sound.events.empty());
    // The appended line lived only in the old layer and the real folder never had a log, so
    // nothing is read.
    EXPECT_EQ(read_file("KAVRI_SoundTether.log"), "");

    // The tables start over: the first handles are the first ones again.
    const OsHandle reopened = os_file_open_read("C:\\Games\\GTA San Andreas\\sounds\\1_.wav");
    EXPECT_EQ(reopened, file);
    os_file_close(reopened);
    OsHandle device_again = kNoHandle;
    ASSERT_EQ(os_wave_open(&device_again, &format), 0u);
    EXPECT_EQ(device_again, device);
    os_wave_close(device_again);
    void* memory = os_reserve(16);  // no fault rule left
    EXPECT_NE(memory, nullptr);
    os_release(memory);
    expect_nothing_left_open();
}
