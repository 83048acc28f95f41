// The ring that both waveOut routes stream through: it never runs dry while
// the passes come on time, whatever PollMs; a pass late by more than the
// ring holds gives the one underrun it must; its memory stays a few buffers.
#include <cstring>
#include <string>
#include <vector>

#include "platform/sim/sim_multimedia.h"
#include "platform/sim/sim_world.h"
#include "playback/audio_channel.h"
#include "playback/channel_stop.h"
#include "playback/mci_player.h"
#include "playback/play_file.h"
#include "playback/playback_state.h"
#include "playback_fixture.h"
#include "runtime/settings.h"

namespace {

using Lines = std::vector<std::string>;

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
