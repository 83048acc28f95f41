// The ring that both waveOut routes stream through: it never runs dry while
// the passes come on time, whatever PollMs; a pass late by more than the
// ring holds gives the one underrun it must; a channel's memory stays a few
// buffers and a window whatever the file's length; a file that cannot be
// read mid-sound releases the channel once.
#include <cstring>
#include <string>
#include <vector>

#ifdef __SANITIZE_ADDRESS__
// The sanitizer's own count of the heap (its runtime has it; the compiler's
// headers may not declare it).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

#include "platform/sim/sim_multimedia.h"
#include "platform/sim/sim_world.h"
#include "playback/audio_channel.h"
#include "playback/channel_stop.h"
#include "playback/mci_player.h"
#include "playback/play_file.h"
#include "playback/playback_state.h"
#include "playback/wave_stream.h"
#include "playback_fixture.h"
#include "runtime/settings.h"

namespace {

using Lines = std::vector<std::string>;

// Bytes of the heap in use by the whole process.
std::size_t heap_in_use()
{
#ifdef __SANITIZE_ADDRESS__
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
#endif
}

// Twenty minutes of silent 128 kbit/s frames (19 MB) behind an ID3v2 tag.
std::string twenty_minute_mp3()
{
    const std::string frame = mp3_frame_44k(false, false);
    std::string audio;
    audio.reserve(45938 * frame.size());
    for (int i = 0; i < 45938; ++i) audio += frame;
    return id3_tagged(audio, 2000, false);
}

class WaveStreamTest : public PlaybackTest {
protected:
    void SetUp() override
    {
        PlaybackTest::SetUp();
        put("long.wav", make_wav(1, 2, 44100, 16, 3 * 44100));
        put("hifi.wav", make_wav(3, 2, 192000, 32, 3 * 192000));
        put("ram.mp3", id3_tagged(fixture("tone_stereo_44k.mp3"), 0, false));
        sim_heal();
        sim_fail(SimFault::mci_open, "*.mp3");
    }
    void TearDown() override
    {
        stop_channel(&playback.voice);
        expect_nothing_left_open();
        PlaybackTest::TearDown();
    }
    // The starts (new runs) of the last source.
    static int runs_of_last_source()
    {
        const int source = static_cast<int>(sim.sound.sources.size()) - 1;
        int runs = 0;
        for (const SimSoundEvent& e : sim.sound.events)
            runs += e.kind == SimSoundEventKind::start && e.source == source;
        return runs;
    }
};

TEST_F(WaveStreamTest, NeverDryWhenThePassesComeOnTime)
{
    struct Sound {
        const char* file;
        int loop;
    };
    const Sound sounds[] = {{"long.wav", 0}, {"hifi.wav", 0}, {"ram.mp3", 1}};
    for (std::int32_t poll_ms : {25, 50, 100, 250, 500}) {
        for (const Sound& s : sounds) {
            SCOPED_TRACE(std::string(s.file) + " at PollMs " + std::to_string(poll_ms));
            settings.PollMs = poll_ms;
            ASSERT_EQ(play_file(&playback.voice, win(s.file).c_str(), s.loop, 1000, -1), 1);
            // Within the cap of a buffer, each holds PollMs of sound.
            const std::uint32_t block = sim.sound.sources.back().audio.block_align;
            const std::uint32_t rate = sim.sound.sources.back().audio.rate;
            EXPECT_LE(playback.voice.source.buffer_bytes, kMaxRingBufferBytes);
            EXPECT_GE(3 * static_cast<std::uint64_t>(playback.voice.source.buffer_bytes / block) * 1000,
                      static_cast<std::uint64_t>(poll_ms) * rate);
            const std::uint64_t start = sim.now_ms;
            play_out(&playback.voice, 4000);
            EXPECT_EQ(sim.sound.sources.back().underruns, 0);
            EXPECT_EQ(runs_of_last_source(), 1);
            if (!s.loop) {
                // Released in the first pass after the exact end of its 3 s.
                EXPECT_EQ(playback.voice.active, 0);
                EXPECT_EQ(sim.sound.events[sim.sound.events.size() - 2].kind, SimSoundEventKind::end);
                EXPECT_EQ(sim.sound.events[sim.sound.events.size() - 2].time_ms, start + 3000);
            }
            stop_channel(&playback.voice);
        }
    }
}

TEST_F(WaveStreamTest, APassLateByMoreThanTheRingHoldsGivesOneUnderrun)
{
    ASSERT_EQ(play_file(&playback.voice, win("long.wav").c_str(), 0, 1000, -1), 1);
    play_out(&playback.voice, 500);
    // Twice PollMs late is still covered; four times is not.
    wait_ms(3 * static_cast<std::uint64_t>(settings.PollMs));
    poll_channel(&playback.voice);
    EXPECT_EQ(sim.sound.sources.back().underruns, 0);
    wait_ms(5 * static_cast<std::uint64_t>(settings.PollMs));
    poll_channel(&playback.voice);
    play_out(&playback.voice);
    EXPECT_EQ(sim.sound.sources.back().underruns, 1);
    EXPECT_EQ(runs_of_last_source(), 2);
}

TEST_F(WaveStreamTest, ARefusedBufferMidSoundReleasesTheChannelOnce)
{
    for (SimFault fault : {SimFault::waveout_prepare, SimFault::waveout_write}) {
        ASSERT_EQ(play_file(&playback.voice, win("long.wav").c_str(), 0, 1000, -1), 1);
        play_out(&playback.voice, 500);
        const std::size_t lines = log_lines().size();
        sim_fail(fault);
        play_out(&playback.voice, 500);
        sim_heal(fault);
        EXPECT_EQ(playback.voice.active, 0);
        const Lines logged = log_lines();
        EXPECT_EQ(Lines(logged.begin() + static_cast<std::ptrdiff_t>(lines), logged.end()),
                  Lines{"WAV: stream refill failed"});
        expect_nothing_left_open();
    }
}

// A long file is read as it plays: the channel holds its ring (and a decoded
// MP3 its window and decoder), never the file, for a two-minute WAV (21 MB)
// and a twenty-minute MP3 (19 MB), once and looping.
TEST_F(WaveStreamTest, ALongFileHoldsUnderTwoMegabytesWhileItPlays)
{
    put("two.wav", make_wav(1, 2, 44100, 16, 2 * 60 * 44100));
    put("twenty.mp3", twenty_minute_mp3());
    sim.sound.keep_samples = 0;
    for (const char* file : {"two.wav", "twenty.mp3"}) {
        for (int loop : {0, 1}) {
            SCOPED_TRACE(std::string(file) + (loop ? " looping" : " once"));
            const std::size_t before = heap_in_use();
            std::size_t peak = 0;
            ASSERT_EQ(play_file(&playback.voice, win(file).c_str(), loop, 1000, -1), 1);
            for (int pass = 0; pass < 1200 && playback.voice.active; ++pass) {
                wait_ms(static_cast<std::uint64_t>(settings.PollMs));
                poll_channel(&playback.voice);
                const std::size_t now = heap_in_use();
                if (now > before && now - before > peak) peak = now - before;
            }
            EXPECT_EQ(playback.voice.active, 1);
            EXPECT_LT(peak, 2u * 1024 * 1024);
            stop_channel(&playback.voice);
        }
    }
}

// The file read fails mid-sound (a WAV at its next buffer, a decoded MP3 when
// its window runs dry): logged once, the channel released.
TEST_F(WaveStreamTest, AFileThatCannotBeReadMidSoundReleasesTheChannelOnce)
{
    put("twenty.mp3", twenty_minute_mp3());
    struct Case {
        const char* file;
        const char* line;
    };
    const Case cases[] = {{"long.wav", "WAV: stream refill failed"}, {"twenty.mp3", "MP3: stream read failed"}};
    for (const Case& c : cases) {
        for (int loop : {0, 1}) {
            SCOPED_TRACE(std::string(c.file) + (loop ? " looping" : " once"));
            ASSERT_EQ(play_file(&playback.voice, win(c.file).c_str(), loop, 1000, -1), 1);
            play_out(&playback.voice, 500);
            const std::size_t lines = log_lines().size();
            sim_fail(SimFault::file_read, "*");
            play_out(&playback.voice, 30000);
            sim_heal(SimFault::file_read, "*");
            EXPECT_EQ(playback.voice.active, 0);
            const Lines logged = log_lines();
            EXPECT_EQ(Lines(logged.begin() + static_cast<std::ptrdiff_t>(lines), logged.end()), Lines{c.line});
            expect_nothing_left_open();
        }
    }
}

// Paused, the ring stays as it is and nothing is queued; it goes on after.
TEST_F(WaveStreamTest, APausedRingHoldsAndGoesOnWithoutAGap)
{
    sim.sound.keep_samples = 1;
    ASSERT_EQ(play_file(&playback.voice, win("long.wav").c_str(), 0, 1000, -1), 1);
    play_out(&playback.voice, 300);
    ASSERT_EQ(os_wave_pause(playback.voice.waveout), 0u);
    playback.voice.paused = 1;
    const std::size_t queued = last_run().size();
    play_out(&playback.voice, 2000);
    EXPECT_EQ(last_run().size(), queued);
    ASSERT_EQ(os_wave_restart(playback.voice.waveout), 0u);
    playback.voice.paused = 0;
    play_out(&playback.voice);
    EXPECT_EQ(sim.sound.sources.back().underruns, 0);
    const std::string wav = make_wav(1, 2, 44100, 16, 3 * 44100);
    const std::vector<std::uint8_t> run = last_run();
    EXPECT_EQ(std::string(run.begin(), run.end()), wav.substr(44));
}

}  // namespace
