// The WAV route: the accepted-format table, the RIFF walk, the file limits,
// every failure of the table with its line, and the waveOut poll that loops
// or releases.
#include <sys/types.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/sim/sim_countdown.h"
#include "platform/sim/sim_multimedia.h"
#include "platform/sim/sim_world.h"
#include "playback/audio_channel.h"
#include "playback/channel_stop.h"
#include "playback/mci_player.h"
#include "playback/playback_state.h"
#include "playback/wav_player.h"
#include "playback_fixture.h"
#include "runtime/settings.h"

namespace {

using Lines = std::vector<std::string>;

// Logged lines are compared whole, so the wording here has to match the player's log text exactly.
// AcceptedFormatTable expects this one for a format the route does not take.
constexpr const char* kUnsupported = "WAV: unsupported sample format; trying MCI fallback";
// Expected where the size is at fault: a file under 44 bytes, one over the limit, or a size that
// cannot be obtained. A broken chunk structure gives no line, which lets a test tell the two
// refusals apart.
constexpr const char* kInvalid = "WAV: invalid/oversized file; trying MCI fallback";

// Runs the WAV route on the voice channel against the simulated device. play() writes a file,
// starts it and hands back the new log lines; a sound that started stays on the channel, so a test
// that plays several files stops the channel between them.
class WavPlayerTest : public PlaybackTest {
protected:
    void SetUp() override
    {
        PlaybackTest::SetUp();
        // The device keeps the bytes written to it, which sim_written_samples() and last_run()
        // hand back for comparison with the file.
        sim.sound.keep_samples = 1;
    }
    void TearDown() override
    {
        // The channel is stopped before the check, since a test may end with a loop still playing
        // and its file and device still open.
        stop_channel(&playback.voice);
        expect_nothing_left_open();
        PlaybackTest::TearDown();
    }
    // Plays bytes as v.wav on the voice channel; the result and what it logged.
    int play(const std::string& bytes, Lines* logged, int loop = 0)
    {
        const std::string path = put("v.wav", bytes);
        // The log runs on through the whole test, so its length before the call marks where this
        // call's own lines begin.
        int before = static_cast<int>(log_lines().size());
        // The volume of 700 is the value that PlaysTheDataPayloadUnchangedInItsOwnFormat later
        // looks for in the channel.
        int result = play_wav_waveout(&playback.voice, path.c_str(), loop, 700);
        Lines all = log_lines();
        logged->assign(all.begin() + before, all.end());
        if (result == 0) {
            // Every refusal leaves the channel idle and owning nothing.
            EXPECT_EQ(playback.voice.active, 0);
            EXPECT_EQ(playback.voice.waveout, kNoHandle);
            EXPECT_EQ(playback.voice.file_buffer, nullptr);
            EXPECT_EQ(playback.voice.source.queued, 0);
            expect_nothing_left_open();
        }
        return result;
    }
    // A sparse file of `size` bytes that begins with `head`.
    std::string put_sparse(const std::string& relative, const std::string& head, std::uint64_t size)
    {
        const std::string path = put(relative, head);
        // Growing the file after the head is written leaves the rest reading as zeros, so a 64 MiB
        // file needs no buffer of that size in the test.
        std::filesystem::resize_file(std::filesystem::path(game_dir) / relative, size);
        return path;
    }
};

TEST_F(WavPlayerTest, AcceptedFormatTable)
{
    struct Case {
        const char* name;
        std::string bytes;
        bool plays;
    };
    // Takes each field of the format as given, so a case can make block align, byte rate or data
    // length contradict the others.
    auto fmt = [](std::uint16_t tag, std::uint16_t ch, std::uint32_t rate, std::uint32_t avg, std::uint16_t align,
                  std::uint16_t bits, std::uint32_t data_bytes) {
        return riff(chunk("fmt ", fmt_payload(tag, ch, rate, avg, align, bits)) +
                    chunk("data", std::string(data_bytes, '\x11')));
    };
    // The last three cases break one rule each. Two channels of 16 bits make a 4-byte block: 8 is
    // a wrong align even though 352800 = 44100 * 8 agrees with it, 44100 is a wrong byte rate
    // where 44100 * 4 = 176400 is due, and 42 data bytes are ten blocks and 2 bytes over.
    const Case cases[] = {
        {"8-bit mono", make_wav(1, 1, 22050, 8, 10), true},
        {"16-bit stereo", make_wav(1, 2, 44100, 16, 10), true},
        {"24-bit stereo 48 kHz", make_wav(1, 2, 48000, 24, 10), true},
        {"32-bit PCM mono", make_wav(1, 1, 44100, 32, 10), true},
        {"32-bit float mono 44.1 kHz", make_wav(3, 1, 44100, 32, 10), true},
        {"8000 Hz", make_wav(1, 1, 8000, 16, 10), true},
        {"192000 Hz", make_wav(1, 2, 192000, 16, 10), true},
        {"7999 Hz", make_wav(1, 1, 7999, 16, 10), false},
        {"192001 Hz", make_wav(1, 1, 192001, 16, 10), false},
        {"64-bit float", make_wav(3, 1, 44100, 64, 10), false},
        {"16-bit float", make_wav(3, 1, 44100, 16, 10), false},
        {"12-bit PCM", fmt(1, 1, 44100, 88200, 2, 12, 20), false},
        {"6 channels", make_wav(1, 6, 44100, 16, 10), false},
        {"no channels", fmt(1, 0, 44100, 0, 0, 16, 20), false},
        {"extensible", fmt(0xFFFE, 2, 44100, 176400, 4, 16, 40), false},
        {"ADPCM tag", fmt(2, 1, 44100, 88200, 2, 16, 20), false},
        {"block align disagrees", fmt(1, 2, 44100, 352800, 8, 16, 40), false},
        {"byte rate disagrees", fmt(1, 2, 44100, 44100, 4, 16, 40), false},
        {"half a block at the end", fmt(1, 2, 44100, 176400, 4, 16, 42), false},
    };
    for (const Case& c : cases) {
        Lines logged;
        int result = play(c.bytes, &logged);
        EXPECT_EQ(result, c.plays ? 1 : 0) << c.name;
        EXPECT_EQ(logged, c.plays ? Lines{"PLAY WAV ONCE: " + win("v.wav")} : Lines{kUnsupported}) << c.name;
        // Frees the channel after an accepted case, so that the next one starts from idle.
        stop_channel(&playback.voice);
    }
}

TEST_F(WavPlayerTest, PlaysTheDataPayloadUnchangedInItsOwnFormat)
{
    // 100 frames of two 3-byte samples give a 600-byte payload behind the 44-byte header, and a
    // conversion to another width would change the bytes compared below.
    const std::string bytes = make_wav(1, 2, 48000, 24, 100);
    Lines logged;
    ASSERT_EQ(play(bytes, &logged, 0), 1);
    EXPECT_EQ(playback.voice.active, 1);
    EXPECT_EQ(playback.voice.fixed_volume, 1);
    EXPECT_EQ(playback.voice.volume, 700);  // stored, not applied
    EXPECT_EQ(playback.voice.path, win("v.wav"));
    EXPECT_NE(playback.voice.source.file, kNoHandle);  // read as it plays
    EXPECT_EQ(playback.voice.file_buffer, nullptr);
    // Buffers are queued by the start itself, before the first poll.
    EXPECT_GT(playback.voice.source.queued, 0);
    play_out(&playback.voice);

    const SimSoundSource& device = sim.sound.sources.back();
    EXPECT_EQ(device.route, SimRoute::waveout);
    EXPECT_EQ(device.audio.format_tag, 1);
    EXPECT_EQ(device.audio.channels, 2);
    EXPECT_EQ(device.audio.rate, 48000u);
    EXPECT_EQ(device.audio.bits, 24);
    ASSERT_EQ(sim.sound.sample_runs, 1);
    const std::vector<std::uint8_t> kept = sim_written_samples(0);
    EXPECT_EQ(std::string(kept.begin(), kept.end()), bytes.substr(44));
    EXPECT_EQ(take_commands(), Lines{});  // no MCI at all
}

TEST_F(WavPlayerTest, ChunkWalk)
{
    const std::string fmt = chunk("fmt ", fmt_payload(1, 1, 8000, 16000, 2, 16));
    // The two payloads differ in both value and length, so the bytes at the device show which data
    // chunk was chosen.
    const std::string first(20, '\x01');
    const std::string second(6, '\x02');
    struct Case {
        const char* name;
        std::string bytes;
        int plays;
        std::string payload;  // what the device gets when it plays
    };
    // A later data chunk replaces an earlier one if its length fits in the file, even when that
    // length is 0, and then nothing is left to play. One that claims 1000 bytes with 6 present
    // does not fit, so the 20 bytes found earlier stay chosen. A length of 0xFFFFFFFF added to a
    // 32-bit offset would step it back by one, so the walk has to end there instead of wrapping.
    const Case cases[] = {
        {"odd LIST chunk and its pad byte before fmt", riff(chunk("LIST", "abc") + fmt + chunk("data", first)), 1,
         first},
        {"two data chunks: the later plays", riff(fmt + chunk("data", first) + chunk("data", second)), 1, second},
        {"fmt after data", riff(chunk("data", first) + fmt), 1, first},
        {"fmt longer than 16 bytes",
         riff(chunk("fmt ", fmt_payload(1, 1, 8000, 16000, 2, 16) + "\x00\x00") + chunk("data", first)), 1, first},
        {"data longer than the file", riff(fmt + chunk("data", first, 21)), 0, ""},
        {"data length past the end, earlier data kept", riff(fmt + chunk("data", first) + chunk("data", second, 1000)),
         1, first},
        {"no data chunk", riff(fmt + chunk("junk", first)), 0, ""},
        {"empty data chunk", riff(fmt + chunk("data", "")), 0, ""},
        {"empty data chunk ending the file, after a full one", riff(fmt + chunk("data", first) + chunk("data", "")), 0,
         ""},
        {"fmt of 14 bytes",
         riff(chunk("fmt ", fmt_payload(1, 1, 8000, 16000, 2, 16).substr(0, 14)) + chunk("data", first)), 0, ""},
        {"no fmt chunk", riff(chunk("data", first) + chunk("data", first)), 0, ""},
        {"not RIFF", "RIFX" + riff(fmt + chunk("data", first)).substr(4), 0, ""},
        {"not WAVE", riff(fmt + chunk("data", first)).replace(8, 4, "AVI "), 0, ""},
        {"chunk length 0xFFFFFFFF", riff(fmt + chunk("data", first) + "LIST" + le32(0xFFFFFFFFu) + "xy"), 1, first},
    };
    for (const Case& c : cases) {
        // The count of runs so far is also the index of the run this case adds, as runs are
        // numbered from 0.
        const int runs = sim.sound.sample_runs;
        Lines logged;
        int result = play(c.bytes, &logged);
        EXPECT_EQ(result, c.plays) << c.name;
        // Structural refusals fall back to MCI without a line.
        EXPECT_EQ(logged, c.plays ? Lines{"PLAY WAV ONCE: " + win("v.wav")} : Lines{}) << c.name;
        if (c.plays) {
            ASSERT_EQ(sim.sound.sample_runs, runs + 1) << c.name;
            // No play_out() is needed: payloads this short are handed to the device in full by the
            // start.
            const std::vector<std::uint8_t> kept = sim_written_samples(runs);
            EXPECT_EQ(std::string(kept.begin(), kept.end()), c.payload) << c.name;
        }
        stop_channel(&playback.voice);
    }
}

TEST_F(WavPlayerTest, FileLimits)
{
    Lines logged;
    // 43 bytes: too small; a valid 44-byte file with an empty data chunk falls
    // back without a line.
    const std::string empty44 = make_wav(1, 1, 8000, 16, 0);
    // Makes sure the cut to 43 bytes below is exactly one byte under the smallest size.
    ASSERT_EQ(empty44.size(), 44u);
    EXPECT_EQ(play(empty44.substr(0, 43), &logged), 0);
    EXPECT_EQ(logged, Lines{kInvalid});
    EXPECT_EQ(play(empty44, &logged), 0);
    EXPECT_EQ(logged, Lines{});

    // Exactly 64 MiB plays; one byte more is refused before anything is read.
    sim.sound.keep_samples = 0;
    const std::uint32_t limit = kWavMaxFileSize;
    // Header and data together make exactly the limit: 67108864 - 44 = 67108820 data bytes, a
    // whole number of 4-byte blocks, so the half-block rule does not refuse the file first.
    const std::string head = pcm_wav_header(1, 2, 44100, 16, limit - 44);
    std::string path = put_sparse("big.wav", head, limit);
    EXPECT_EQ(play_wav_waveout(&playback.voice, path.c_str(), 0, 1000), 1);
    EXPECT_EQ(playback.voice.source.length, limit - 44);
    stop_channel(&playback.voice);
    // Nothing valid follows the four letters, and a structural refusal would log nothing, so the
    // invalid/oversized line shows that the size was judged first.
    path = put_sparse("big.wav", "RIFF", std::uint64_t{limit} + 1);
    EXPECT_EQ(play_wav_waveout(&playback.voice, path.c_str(), 0, 1000), 0);
    EXPECT_EQ(log_lines().back(), kInvalid);
    expect_nothing_left_open();
}

TEST_F(WavPlayerTest, FailureTable)
{
    const std::string good = make_wav(1, 1, 8000, 16, 100);
    struct Case {
        SimFault fault;
        Lines logged;
    };
    // Failures to prepare or write a buffer are silent here, at the start of a sound; the same two
    // faults during a loop are logged, as AFailedLoopRestartIsLoggedAndReleases shows.
    const Case cases[] = {
        {SimFault::file_open, {}},
        {SimFault::file_size, {kInvalid}},
        {SimFault::file_read, {}},
        {SimFault::alloc, {"WAV: memory allocation failed; trying MCI fallback"}},
        {SimFault::waveout_open, {"WAV: waveOutOpen failed; trying MCI fallback"}},
        {SimFault::waveout_prepare, {}},
        {SimFault::waveout_write, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(sim_fault_info(c.fault).name);
        // Clears the fault of the case before, so that one fault at a time is armed.
        sim_heal();
        sim_fail(c.fault, sim_fault_info(c.fault).takes_pattern ? "V.WAV" : "");
        Lines logged;
        EXPECT_EQ(play(good, &logged), 0);
        EXPECT_EQ(logged, c.logged);
        // A failed start gives back everything, its waveOut header included.
        expect_nothing_left_open();
    }
    sim_heal();
    EXPECT_EQ(play_wav_waveout(&playback.voice, win("missing.wav").c_str(), 0, 1000), 0);

    // The fourth read, a chunk header after the format and the data were
    // found, fails: a file the route cannot read through is not played (MCI
    // may), without a line.
    const std::string listed = riff(chunk("fmt ", fmt_payload(1, 1, 8000, 16000, 2, 16)) +
                                    chunk("data", std::string(200, '\x01')) + chunk("LIST", "INFO"));
    // The 4 counts reads made by the walk in play_wav_waveout(), so a change in how the walk
    // splits its reads moves the failure to another place and needs a new number.
    sim_countdown_arm_text("4:file_reads");
    Lines logged;
    EXPECT_EQ(play(listed, &logged), 0);
    EXPECT_EQ(logged, Lines{});
    sim_countdown_disarm();
}

TEST_F(WavPlayerTest, ALoopGoesOnSampleContinuousOnTheSameDevice)
{
    // 130 frames at 8000 Hz: a pass ends inside a ring buffer, and the next
    // one follows it there.
    const std::string bytes = make_wav(1, 1, 8000, 16, 130);
    Lines logged;
    ASSERT_EQ(play(bytes, &logged, 1), 1);
    EXPECT_EQ(logged, Lines{"PLAY WAV LOOP: " + win("v.wav")});
    // Kept to show that the loop goes on with the handle it began with and does not reopen the
    // device.
    const OsHandle device = playback.voice.waveout;
    // A loop has no end of its own, so the time is bounded: a pass lasts 130 / 8000 s = 16.25 ms,
    // about 61 passes in the second.
    play_out(&playback.voice, 1000);
    EXPECT_EQ(playback.voice.waveout, device);
    EXPECT_EQ(playback.voice.active, 1);

    int starts = 0;
    for (const SimSoundEvent& e : sim.sound.events) starts += e.kind == SimSoundEventKind::start;
    EXPECT_EQ(starts, 1);  // one run, never a gap
    EXPECT_EQ(sim.sound.sources.back().underruns, 0);
    const std::string pass = bytes.substr(44);
    const std::vector<std::uint8_t> run = last_run();
    // A pass is 260 bytes, so more than 1820 bytes are required and the comparison below crosses
    // the seam several times. Byte 260 of the run must equal byte 0 of the pass.
    ASSERT_GT(run.size(), 7 * pass.size());  // a second's worth is queued and more
    for (std::size_t i = 0; i < run.size(); ++i)
        ASSERT_EQ(run[i], static_cast<std::uint8_t>(pass[i % pass.size()])) << i;
}

// A pass later than the whole ring (a hitch of the game): the device runs
// dry once, then the loop goes on from where it stopped, every buffer queued
// once and in order.
TEST_F(WavPlayerTest, ALoopOutlivesAPassLaterThanItsRing)
{
    const std::string bytes = make_wav(1, 1, 8000, 16, 130);
    Lines logged;
    ASSERT_EQ(play(bytes, &logged, 1), 1);
    play_out(&playback.voice, 300);
    // No poll happens in these three seconds, so the queued buffers play out; the single poll
    // after it has to fill the whole ring again.
    wait_ms(3000);
    poll_channel(&playback.voice);
    EXPECT_EQ(playback.voice.active, 1);
    EXPECT_EQ(playback.voice.source.queued, kRingBuffers);
    play_out(&playback.voice, 1000);
    EXPECT_EQ(sim.sound.sources.back().underruns, 1);
    // What played since the gap is the pass, continuous from some frame.
    const std::string pass = bytes.substr(44);
    const std::vector<std::uint8_t> run = last_run();
    ASSERT_GT(run.size(), 2 * pass.size());
    bool continuous = false;
    // Where the pass resumes depends on how much was queued before the gap, so each frame is tried
    // as the start, in steps of the 2-byte frame. From 4, run[0] is held against pass[4] and
    // run[256] against pass[0]. One start that fits the whole run is enough.
    for (std::size_t from = 0; from < pass.size() && !continuous; from += 2) {
        continuous = true;
        for (std::size_t i = 0; i < run.size() && continuous; ++i)
            continuous = run[i] == static_cast<std::uint8_t>(pass[(from + i) % pass.size()]);
    }
    EXPECT_TRUE(continuous);
}

TEST_F(WavPlayerTest, AOneShotIsReleasedOnTheFirstPollAfterItsEnd)
{
    Lines logged;
    ASSERT_EQ(play(make_wav(1, 1, 8000, 16, 800), &logged, 0), 1);
    // 800 frames at 8000 Hz last exactly 100 ms: at 99 the poll must leave the channel alone, and
    // one millisecond later it must release it.
    wait_ms(99);
    poll_channel(&playback.voice);
    EXPECT_EQ(playback.voice.active, 1);
    wait_ms(1);
    poll_channel(&playback.voice);
    EXPECT_EQ(playback.voice.active, 0);
    EXPECT_EQ(playback.voice.waveout, kNoHandle);
    EXPECT_STREQ(playback.voice.path, "");
    expect_nothing_left_open();
}

TEST_F(WavPlayerTest, AFailedLoopRestartIsLoggedAndReleases)
{
    for (SimFault fault : {SimFault::waveout_prepare, SimFault::waveout_write}) {
        Lines logged;
        sim_heal();
        ASSERT_EQ(play(make_wav(1, 1, 8000, 16, 80), &logged, 1), 1);
        // The sound is 80 frames, 10 ms long. Without a finished buffer the poll would have
        // nothing to queue again and would not meet the fault.
        wait_ms(static_cast<std::uint64_t>(settings.PollMs));  // the first buffer is done
        sim_heal();
        // Armed after the start has succeeded, because the same fault during play() would refuse
        // the file without a line.
        sim_fail(fault);
        poll_channel(&playback.voice);
        EXPECT_EQ(log_lines().back(), "WAV: loop restart failed");
        EXPECT_EQ(playback.voice.active, 0);
        expect_nothing_left_open();
    }
}

}  // namespace
