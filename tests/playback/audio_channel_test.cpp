// stop_channel returns a channel to idle whatever route it used, and touches
// only what that route opened.
#include "platform/sim/sim_multimedia.h"
#include "platform/sim/sim_world.h"
#include "playback/audio_channel.h"
#include "playback/channel_stop.h"
#include "playback/play_file.h"
#include "playback/playback_state.h"
#include "playback_fixture.h"

namespace {

using Lines = std::vector<std::string>;

// Starts a sound on one channel by each of three routes, stops it, and checks that the channel's
// fields are cleared and the simulation counts nothing as still open. Simulated failures and the
// kind of file steer play_file to the wanted route. The recorded MCI commands show whether the
// stop spoke to MCI.
class AudioChannelTest : public PlaybackTest {
protected:
    // The alias is not checked because it outlives a stop: the last route below still sends
    // commands to kavrisfx after two earlier stops.
    void expect_idle(const AudioChannel& c)
    {
        EXPECT_EQ(c.active, 0);
        EXPECT_EQ(c.loop, 0);
        EXPECT_EQ(c.volume, 0);
        EXPECT_EQ(c.fixed_volume, 0);
        EXPECT_EQ(c.waveout, kNoHandle);
        EXPECT_EQ(c.file_buffer, nullptr);
        EXPECT_EQ(c.ring, nullptr);
        EXPECT_EQ(c.source.mp3, nullptr);
        EXPECT_EQ(c.source.queued, 0);
        EXPECT_STREQ(c.path, "");
    }
};

// Four single channels, eight for events and two for music make fourteen; of the events only the
// first and last are checked.
TEST_F(AudioChannelTest, TheFourteenChannelsAndTheirAliases)
{
    EXPECT_STREQ(playback.preview.alias, "kavritest");
    EXPECT_STREQ(playback.voice.alias, "kavrivoice");
    EXPECT_STREQ(playback.sfx.alias, "kavrisfx");
    EXPECT_STREQ(playback.ambience.alias, "kavriamb");
    EXPECT_STREQ(playback.events[0].alias, "kavriev0");
    EXPECT_STREQ(playback.events[7].alias, "kavriev7");
    EXPECT_STREQ(playback.music[0].alias, "kavrimus0");
    EXPECT_STREQ(playback.music[1].alias, "kavrimus1");
}

TEST_F(AudioChannelTest, StoppingAnIdleChannelDoesNothing)
{
    stop_channel(&playback.sfx);
    EXPECT_TRUE(sim.sound.commands.empty());
    EXPECT_TRUE(sim.sound.events.empty());
    expect_idle(playback.sfx);
}

TEST_F(AudioChannelTest, EachRouteReleasesWhatItHolds)
{
    put("w.wav", make_wav(1, 1, 8000, 16, 800));
    put("t.mp3", id3_tagged(fixture("tone_mono_8k.mp3"), 0, false));
    put("m.mp3", fixture("tone_mono_8k.mp3"));

    // WAV on waveOut: the file and the ring go, no MCI command is sent.
    ASSERT_EQ(play_file(&playback.sfx, win("w.wav").c_str(), 1, 1000, -1), 1);
    // An open source file without a decoder shows that the WAV route was taken.
    ASSERT_NE(playback.sfx.source.file, kNoHandle);
    ASSERT_EQ(playback.sfx.source.mp3, nullptr);
    // Drops the commands recorded while starting, so that the next take_commands shows only what
    // the stop sent.
    take_commands();
    stop_channel(&playback.sfx);
    EXPECT_EQ(take_commands(), Lines{});
    EXPECT_EQ(sim.accounting.live_allocations, 0);
    EXPECT_EQ(sim.accounting.open_files, 0);
    EXPECT_EQ(sim.accounting.open_wave_devices, 0);
    expect_idle(playback.sfx);

    // Decoded MP3: the file, its window, the decoder and the ring go.
    sim_heal();
    // With MCI refusing this file, play_file falls back to decoding the MP3 itself.
    sim_fail(SimFault::mci_open, "t.mp3");
    ASSERT_EQ(play_file(&playback.sfx, win("t.mp3").c_str(), 0, 1000, -1), 1);
    // The refusal ends before the stop, which then runs under normal conditions.
    sim_heal();
    ASSERT_NE(playback.sfx.source.mp3, nullptr);
    ASSERT_NE(playback.sfx.file_buffer, nullptr);
    take_commands();
    stop_channel(&playback.sfx);
    EXPECT_EQ(take_commands(), Lines{});
    EXPECT_EQ(sim.accounting.live_decoder_buffers, 0);
    EXPECT_EQ(sim.accounting.live_allocations, 0);
    expect_idle(playback.sfx);

    // MCI: stop, then close.
    ASSERT_EQ(play_file(&playback.sfx, win("m.mp3").c_str(), 0, 1000, -1), 1);
    take_commands();
    stop_channel(&playback.sfx);
    EXPECT_EQ(take_commands(), (Lines{"stop kavrisfx", "close kavrisfx"}));
    expect_idle(playback.sfx);
    expect_nothing_left_open();
}

}  // namespace
