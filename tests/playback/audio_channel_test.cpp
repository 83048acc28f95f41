// stop_channel returns a channel to idle whatever route it used, and touches
// only what that route opened.
#include "platform/sim/sim_multimedia.h"
#include "platform/sim/sim_world.h"
#include "playback/audio_channel.h"
#include "playback/play_file.h"
#include "playback_fixture.h"

namespace {

using Lines = std::vector<std::string>;

class AudioChannelTest : public PlaybackTest {
protected:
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

TEST_F(AudioChannelTest, TheFourteenChannelsAndTheirAliases)
{
    EXPECT_STREQ(PreviewChannel.alias, "kavritest");
    EXPECT_STREQ(VoiceChannel.alias, "kavrivoice");
    EXPECT_STREQ(SfxChannel.alias, "kavrisfx");
    EXPECT_STREQ(AmbienceChannel.alias, "kavriamb");
    EXPECT_STREQ(EventChannels[0].alias, "kavriev0");
    EXPECT_STREQ(EventChannels[7].alias, "kavriev7");
    EXPECT_STREQ(MusicChannels[0].alias, "kavrimus0");
    EXPECT_STREQ(MusicChannels[1].alias, "kavrimus1");
}

TEST_F(AudioChannelTest, StoppingAnIdleChannelDoesNothing)
{
    stop_channel(&SfxChannel);
    EXPECT_TRUE(sim_sound.commands.empty());
    EXPECT_TRUE(sim_sound.events.empty());
    expect_idle(SfxChannel);
}

TEST_F(AudioChannelTest, EachRouteReleasesWhatItHolds)
{
    put("w.wav", make_wav(1, 1, 8000, 16, 800));
    put("t.mp3", id3_tagged(fixture("tone_mono_8k.mp3"), 0, false));
    put("m.mp3", fixture("tone_mono_8k.mp3"));

    // WAV on waveOut: the file and the ring go, no MCI command is sent.
    ASSERT_EQ(play_file(&SfxChannel, win("w.wav").c_str(), 1, 1000, -1), 1);
    ASSERT_NE(SfxChannel.source.file, kNoHandle);
    ASSERT_EQ(SfxChannel.source.mp3, nullptr);
    take_commands();
    stop_channel(&SfxChannel);
    EXPECT_EQ(take_commands(), Lines{});
    EXPECT_EQ(sim.accounting.live_allocations, 0);
    EXPECT_EQ(sim.accounting.open_files, 0);
    EXPECT_EQ(sim.accounting.open_wave_devices, 0);
    expect_idle(SfxChannel);

    // Decoded MP3: the file, its window, the decoder and the ring go.
    sim.faults = {SimFaultRule{SimFault::mci_open, "t.mp3"}};
    ASSERT_EQ(play_file(&SfxChannel, win("t.mp3").c_str(), 0, 1000, -1), 1);
    sim.faults.clear();
    ASSERT_NE(SfxChannel.source.mp3, nullptr);
    ASSERT_NE(SfxChannel.file_buffer, nullptr);
    take_commands();
    stop_channel(&SfxChannel);
    EXPECT_EQ(take_commands(), Lines{});
    EXPECT_EQ(sim.accounting.live_decoder_buffers, 0);
    EXPECT_EQ(sim.accounting.live_allocations, 0);
    expect_idle(SfxChannel);

    // MCI: stop, then close.
    ASSERT_EQ(play_file(&SfxChannel, win("m.mp3").c_str(), 0, 1000, -1), 1);
    take_commands();
    stop_channel(&SfxChannel);
    EXPECT_EQ(take_commands(), (Lines{"stop kavrisfx", "close kavrisfx"}));
    expect_idle(SfxChannel);
    expect_nothing_left_open();
}

}  // namespace
