// The countdown fault: the Nth platform call fails once, or from then on,
// counted where --stats counts.
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/sim/sim_countdown.h"
#include "platform/sim/sim_world.h"
#include "support/sim_fixture.h"
#include "support/wav_writer.h"
#include "tools/replay/scenario.h"

class CountdownTest : public SimTest {
protected:
    const char* kFile = "C:\\Games\\GTA San Andreas\\a.wav";

    void SetUp() override
    {
        SimTest::SetUp();
        // 8 kHz 8-bit mono PCM, a tenth of a second: a file every driver opens.
        write_file("a.wav", pcm_wav(1, 1, 8000, 8, std::string(800, '\x80')));
    }

    // Arms from text that must parse.
    static void arm(const std::string& text)
    {
        SimCountdown spec;
        std::string error;
        ASSERT_TRUE(sim_countdown_parse(text, &spec, &error)) << error;
        sim_countdown_arm(spec);
    }

    // One attribute query: whether it failed.
    bool query_fails() const { return os_file_attributes(kFile) == kOsInvalidAttributes; }
};

TEST_F(CountdownTest, ParsesTheThreeForms)
{
    struct Case {
        const char* text;
        bool ok;
        std::uint64_t n;
        int every_kind;
        SimCall kind;
        int persistent;
    };
    const Case cases[] = {
        {"7", true, 7, 1, SimCall::attribute_queries, 0},
        {"3:file_reads", true, 3, 0, SimCall::file_reads, 0},
        {"2:persistent", true, 2, 1, SimCall::attribute_queries, 1},
        {"1:game_memory_reads:persistent", true, 1, 0, SimCall::game_memory_reads, 1},
        {"0", false, 0, 0, SimCall::count, 0},
        {"", false, 0, 0, SimCall::count, 0},
        {"-1", false, 0, 0, SimCall::count, 0},
        {"+1", false, 0, 0, SimCall::count, 0},
        {"1x", false, 0, 0, SimCall::count, 0},
        {"1:", false, 0, 0, SimCall::count, 0},
        {"1:bytes_read", false, 0, 0, SimCall::count, 0},  // counted, but not a call
        {"1:persistent:file_reads", false, 0, 0, SimCall::count, 0},
        {"1:file_reads:file_opens", false, 0, 0, SimCall::count, 0},
        {"1:persistent:persistent", false, 0, 0, SimCall::count, 0},
        {"99999999999999999999", false, 0, 0, SimCall::count, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SimCountdown spec;
        std::string error;
        ASSERT_EQ(sim_countdown_parse(c.text, &spec, &error), c.ok);
        if (!c.ok) {
            EXPECT_FALSE(error.empty());
            continue;
        }
        EXPECT_EQ(spec.n, c.n);
        EXPECT_EQ(spec.every_kind, c.every_kind);
        if (!c.every_kind) {
            EXPECT_EQ(spec.kind, c.kind);
        }
        EXPECT_EQ(spec.persistent, c.persistent);
    }
}

TEST_F(CountdownTest, TheNthCallFailsOnceOrFromThenOn)
{
    for (const char* text : {"3", "3:persistent"}) {
        SCOPED_TRACE(text);
        arm(text);
        std::vector<bool> failed;
        for (int i = 0; i < 6; ++i) failed.push_back(query_fails());
        const bool persistent = std::string(text).find("persistent") != std::string::npos;
        EXPECT_EQ(failed, (std::vector<bool>{false, false, true, persistent, persistent, persistent}));
        EXPECT_EQ(sim.countdown.failed, persistent ? 4u : 1u);
        sim_countdown_disarm();
        EXPECT_FALSE(query_fails());
    }
}

// Calls of every kind count toward N; with a kind, only that kind does, and
// the countdown starts from the calls already made when it is armed.
TEST_F(CountdownTest, CountsEveryKindOrOneFromWhenArmed)
{
    EXPECT_FALSE(query_fails());  // made before arming: not counted
    arm("2");
    OsHandle file = os_file_open_read(kFile);  // call 1
    ASSERT_NE(file, kNoHandle);
    char byte;
    std::uint32_t read = 7;
    EXPECT_EQ(os_file_read(file, &byte, 1, &read), 0);  // call 2 fails, whatever its kind
    EXPECT_EQ(read, 0u);
    EXPECT_EQ(os_file_read(file, &byte, 1, &read), 1);
    os_file_close(file);

    arm("2:allocations");
    EXPECT_FALSE(query_fails());
    void* first = os_reserve(16);
    EXPECT_NE(first, nullptr);
    EXPECT_FALSE(query_fails());
    EXPECT_EQ(os_reserve(16), nullptr);  // the second allocation since arming
    os_release(first);
}

// Every kind of call the countdown reaches fails as its Windows call fails;
// the calls that report nothing still do their work.
TEST_F(CountdownTest, EachKindFailsAsWindowsReportsIt)
{
    OsDirEntry entry;
    arm("1:listings");
    EXPECT_EQ(os_find_first("C:\\Games\\GTA San Andreas\\*", &entry), kNoHandle);
    arm("1:listing_steps");
    OsHandle find = os_find_first("C:\\Games\\GTA San Andreas\\*", &entry);
    ASSERT_NE(find, kNoHandle);
    EXPECT_EQ(os_find_next(find, &entry), 0);
    os_find_close(find);
    arm("1:file_opens");
    EXPECT_EQ(os_file_open_read(kFile), kNoHandle);
    arm("1:allocations");
    EXPECT_EQ(os_decoder_malloc(8), nullptr);
    arm("1:game_memory_reads");
    std::uint8_t bytes[4];
    EXPECT_EQ(os_read_game_memory(kSimVersionSignatureAddress, bytes, 4), 0);
    EXPECT_EQ(os_read_game_memory(kSimVersionSignatureAddress, bytes, 4), 1);

    char reply[64];
    arm("1:mci_commands:persistent");
    EXPECT_NE(os_mci_send("open \"C:\\Games\\GTA San Andreas\\a.wav\" alias x", reply, sizeof reply), 0u);
    EXPECT_EQ(sim.accounting.open_mci_aliases, 0);

    OsWaveFormat format{1, 1, 8000, 8000, 1, 8, 0};
    OsHandle device = kNoHandle;
    arm("1:waveout_calls");
    EXPECT_NE(os_wave_open(&device, &format), 0u);
    EXPECT_EQ(device, kNoHandle);
    ASSERT_EQ(os_wave_open(&device, &format), 0u);
    char data[8] = {};
    OsWaveHeader header{};
    header.data = data;
    header.buffer_length = sizeof data;
    arm("1:waveout_calls:persistent");
    EXPECT_NE(os_wave_prepare(device, &header), 0u);
    os_wave_close(device);  // counted, never failed: the device closes
    EXPECT_EQ(sim.accounting.open_wave_devices, 0);
    sim_countdown_disarm();
    expect_nothing_left_open();
}

// A close always closes: Windows frees an MCI device whatever its driver
// answers, so a sweep never leaves an alias open that no plugin could free.
TEST_F(CountdownTest, AnMciCloseNeverFails)
{
    ASSERT_EQ(os_mci_send("open \"C:\\Games\\GTA San Andreas\\a.wav\" type mpegvideo alias x", nullptr, 0), 0u);
    arm("1:mci_commands:persistent");
    EXPECT_NE(os_mci_send("status x mode", nullptr, 0), 0u);
    EXPECT_EQ(os_mci_send("  CLOSE x", nullptr, 0), 0u);
    EXPECT_EQ(sim.accounting.open_mci_aliases, 0);
    EXPECT_EQ(sim.countdown.failed, 1u);
    EXPECT_NE(os_mci_send("closex", nullptr, 0), 0u);  // not a close
}

// The counts the countdown runs on are --stats' own: after any calls, the
// total is the sum of the kinds, and an N past the total never fires.
TEST_F(CountdownTest, RunsOnTheStatsCounts)
{
    query_fails();
    os_reserve(0);
    std::uint8_t bytes[4];
    os_read_game_memory(kSimVersionSignatureAddress, bytes, 4);
    EXPECT_EQ(sim.file_calls.attribute_queries, 1u);
    EXPECT_EQ(sim.other_calls.allocations, 1u);
    EXPECT_EQ(sim.other_calls.game_memory_reads, 1u);
    EXPECT_EQ(sim_call_total(), 3u);
    EXPECT_EQ(sim_call_count(SimCall::game_memory_reads), 1u);

    arm("4");
    EXPECT_FALSE(query_fails());
    EXPECT_FALSE(query_fails());
    EXPECT_FALSE(query_fails());
    EXPECT_TRUE(query_fails());
}

// As a scenario event it counts from its time, and it is no fault rule: a
// heal of every rule leaves it armed. The scenario reader refuses a text it
// cannot arm.
TEST_F(CountdownTest, TheEventCountsFromItsTime)
{
    write_file("s.txt", "0 put a.wav\n100 fail-call 1:attribute_queries:persistent\n200 heal\n300 end\n");
    std::vector<SimEvent> events;
    std::string error;
    ASSERT_TRUE(parse_scenario(game_dir + "/s.txt", &events, &error)) << error;
    sim.events = events;
    sim_advance_to(50);
    EXPECT_FALSE(query_fails());
    sim_advance_to(100);
    EXPECT_TRUE(query_fails());
    EXPECT_TRUE(query_fails());
    sim_advance_to(200);
    EXPECT_TRUE(query_fails());

    for (const char* bad : {"fail-call", "fail-call 0", "fail-call 1:sometimes", "fail-call 1 2"}) {
        SCOPED_TRACE(bad);
        write_file("bad.txt", std::string("0 ") + bad + "\n10 end\n");
        EXPECT_FALSE(parse_scenario(game_dir + "/bad.txt", &events, &error));
        EXPECT_NE(error.find("bad.txt:1: 'fail-call'"), std::string::npos) << error;
    }
}
