/*
 * Gives each test a fresh simulated world over a real folder on disk. SetUp empties the folder,
 * resets the world onto it, attaches the core and then resets the process state; TearDown resets
 * the world once more. Tests put input into the real folder with write_file, but see a run's
 * output through read_file, which asks the simulated disk.
 */
#include "support/sim_fixture.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/sim/sim_world.h"
#include "tools/replay/core_attach.h"
#include "worker/worker.h"

namespace fs = std::filesystem;

std::string make_test_folder(const std::string& tag)
{
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : std::string("test");
    // Parameterised tests have slashes in their names, which would nest folders: "A/B.C/0" becomes
    // "A_B.C_0". The tag is added afterwards, as given.
    for (char& c : name)
        if (c == '/' || c == ' ') c = '_';
    fs::path folder = fs::path(ST_TEST_TMP) / (name + (tag.empty() ? "" : "." + tag));
    // A second call with the same tag in one test deletes what the first folder held; SimTest
    // already uses "game" for game_dir.
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder.string();
}

void expect_nothing_left_open()
{
    const SimAccounting& a = sim.accounting;
    // EXPECT rather than ASSERT, so one leak does not hide the counters after it.
    EXPECT_EQ(a.open_files, 0);
    EXPECT_EQ(a.open_finds, 0);
    EXPECT_EQ(a.live_allocations, 0);
    EXPECT_EQ(a.open_mutexes, 0);
    EXPECT_EQ(a.open_mci_aliases, 0);
    EXPECT_EQ(a.open_wave_devices, 0);
    EXPECT_EQ(a.prepared_wave_headers_at_close, 0);
    EXPECT_EQ(a.wave_headers_reused_in_queue, 0);
    EXPECT_EQ(a.live_decoder_buffers, 0);
    EXPECT_EQ(a.unmapped_game_reads, 0);
}

void SimTest::SetUp()
{
    game_dir = make_test_folder("game");
    sim_reset(game_dir, "C:\\Games\\GTA San Andreas\\gta_sa.exe", 1000000);
    sim_attach_core();
    reset_process_state();
}

void SimTest::TearDown()
{
    sim_reset(game_dir, "C:\\Games\\GTA San Andreas\\gta_sa.exe", 1000000);
}

void SimTest::write_file(const std::string& relative, const std::string& content)
{
    fs::path path = fs::path(game_dir) / relative;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

std::string SimTest::read_file(const std::string& relative) const
{
    // As the run left it: what it wrote lies in the simulated disk's layer.
    std::string bytes;
    sim_read_disk_file(relative, &bytes);
    return bytes;
}

std::string SimTest::log_text() const
{
    std::string raw = read_file("KAVRI_SoundTether.log");
    std::string out;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        // Only a CR directly before an LF is dropped: "a\r\nb\rc" becomes "a\nb\rc", so a stray CR
        // still shows in a comparison.
        if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') continue;
        out += raw[i];
    }
    return out;
}

std::string fixture(const std::string& name)
{
    std::ifstream in(std::filesystem::path(ST_SOURCE_DIR) / "tests" / "fixtures" / name, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}
