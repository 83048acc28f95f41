// The music ducked under voices, as the MCI driver is told: down to the
// mission's MusicUnderVoice share within DuckFadeMs of a voice's start, back
// up within DuckFadeMs of its end (part of the way in part of the time),
// multiplied with a crossfade and a fade-out, nothing sent for music whose
// volume cannot move, and nothing at all without a mix.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "director/director_state.h"
#include "director/music_duck.h"
#include "director/music_pair.h"
#include "director/upkeep.h"
#include "director_fixture.h"
#include "platform/sim/sim_world.h"
#include "playback/play_file.h"
#include "playback/playback_state.h"
#include "runtime/runtime_state.h"
#include "runtime/settings.h"

namespace {

// The volume a "setaudio <alias> volume to N" command sets.
int volume_of(const SentCommand& command)
{
    return std::atoi(command.text.c_str() + command.text.rfind(' ') + 1);
}

class MusicDuckTest : public DirectorTest {
protected:
    void SetUp() override
    {
        DirectorTest::SetUp();
        runtime.mix.in_effect.MusicUnderVoice = 200;
        runtime.mix.in_effect.DuckFadeMs = 300;
    }
    // The volume commands of kavrimus0 sent since the last call.
    std::vector<SentCommand> music_volumes() { return take_commands("setaudio kavrimus0"); }
};

TEST_F(MusicDuckTest, DownWithinDuckFadeMsOfTheVoiceAndBackWithinItOfItsEnd)
{
    ASSERT_EQ(play_music(put_mp3("1_loop.mp3").c_str(), 1), 1);
    music_volumes();
    run_for(200);
    EXPECT_TRUE(music_volumes().empty());

    const std::uint64_t start = sim.now_ms;
    ASSERT_EQ(play_file(&playback.voice, put_wav("1_voice.wav", 600).c_str(), 0, 1000, -1), 1);
    run_for(1200);
    const std::vector<SentCommand> sent = music_volumes();
    ASSERT_FALSE(sent.empty());
    // Down in steps to 850 x 200 / 1000, reached within DuckFadeMs.
    std::size_t bottom = 0;
    while (bottom < sent.size() && volume_of(sent[bottom]) != 170) ++bottom;
    ASSERT_LT(bottom, sent.size());
    EXPECT_GE(bottom, 3u);
    EXPECT_LE(sent[bottom].time_ms, start + 300);
    for (std::size_t i = 1; i <= bottom; ++i) EXPECT_LT(volume_of(sent[i]), volume_of(sent[i - 1]));
    // Up again only after the voice has gone, within DuckFadeMs of the pass
    // that saw it go, in steps, to the track's own 850.
    ASSERT_LT(bottom + 1, sent.size());
    const std::uint64_t up = sent[bottom + 1].time_ms;
    EXPECT_GE(up, start + 600);
    EXPECT_LE(up, start + 600 + 2 * 50);
    EXPECT_EQ(volume_of(sent.back()), 850);
    EXPECT_LE(sent.back().time_ms, up - 50 + 300);
    for (std::size_t i = bottom + 2; i < sent.size(); ++i) EXPECT_GT(volume_of(sent[i]), volume_of(sent[i - 1]));
}

// A voice that ends halfway down lets the music back in half the time.
TEST_F(MusicDuckTest, PartOfTheWayTakesPartOfTheTime)
{
    runtime.mix.in_effect.DuckFadeMs = 400;
    ASSERT_EQ(play_music(put_mp3("1_loop.mp3").c_str(), 1), 1);
    ASSERT_EQ(play_file(&playback.voice, put_wav("1_voice.wav", 150).c_str(), 0, 1000, -1), 1);
    music_volumes();
    run_for(800);
    const std::vector<SentCommand> sent = music_volumes();
    std::size_t lowest = 0;
    for (std::size_t i = 1; i < sent.size(); ++i)
        if (volume_of(sent[i]) < volume_of(sent[lowest])) lowest = i;
    EXPECT_GT(volume_of(sent[lowest]), 170);
    EXPECT_LT(volume_of(sent[lowest]), 850);
    const std::uint64_t down_ms = sent[lowest].time_ms - sent.front().time_ms + 50;
    const std::uint64_t up_ms = sent.back().time_ms - sent[lowest].time_ms;
    EXPECT_EQ(volume_of(sent.back()), 850);
    EXPECT_NEAR(static_cast<double>(up_ms), static_cast<double>(down_ms), 50.0);
}

// The duck multiplies with the fade: each fade step is sent at the ducked
// level, and both sides of a crossfade are ducked alike.
TEST_F(MusicDuckTest, ACrossfadeAndAFadeOutUnderAVoiceStayAtTheDuckedLevel)
{
    settings.EnableFades = 1;
    settings.PreventMusicCrossfadeEcho = 0;
    settings.CrossfadeMs = 500;
    settings.FadeOutMs = 500;
    runtime.mix.in_effect.DuckFadeMs = 0;
    ASSERT_EQ(play_music(put_mp3("1_loop.mp3").c_str(), 1), 1);
    run_for(600);  // faded in
    ASSERT_EQ(play_file(&playback.voice, put_wav("1_voice.wav", 3000).c_str(), 0, 1000, -1), 1);
    pass();
    take_commands();
    ASSERT_EQ(play_music(put_mp3("2_loop.mp3").c_str(), 1), 1);
    run_for(600);
    std::vector<SentCommand> cross = take_commands("setaudio");
    ASSERT_GE(cross.size(), 10u);
    // The last of each side: the old track silent, the new one at 850 x 0.2.
    int old_last = -1;
    int new_last = -1;
    for (const SentCommand& c : cross) {
        EXPECT_LE(volume_of(c), 170) << c.text;
        (c.text.find("kavrimus0") != std::string::npos ? old_last : new_last) = volume_of(c);
    }
    EXPECT_EQ(old_last, 0);
    EXPECT_EQ(new_last, 170);

    fade_out_music();
    run_for(600);
    std::vector<SentCommand> out = take_commands("setaudio kavrimus1");
    ASSERT_GE(out.size(), 5u);
    for (std::size_t i = 1; i < out.size(); ++i) {
        EXPECT_LE(volume_of(out[i]), 170);
        EXPECT_LT(volume_of(out[i]), volume_of(out[i - 1]));
    }
    EXPECT_EQ(director.current_music, -1);
}

TEST_F(MusicDuckTest, NothingIsSentWithoutAMixOrForMusicWhoseVolumeCannotMove)
{
    struct Case {
        const char* name;
        std::int32_t under;
        bool wav_on_mci;
    };
    for (const Case c : {Case{"no duck in the mix", 1000, false}, Case{"a WAV on waveaudio", 200, true}}) {
        SCOPED_TRACE(c.name);
        runtime.mix.in_effect.MusicUnderVoice = c.under;
        if (c.wav_on_mci) fail(SimFault::waveout_open);
        const std::string music = c.wav_on_mci ? put_wav("1_loop.wav", 400) : put_mp3("1_loop.mp3");
        ASSERT_EQ(play_music(music.c_str(), 1), 1);
        sim_heal();
        ASSERT_EQ(play_file(&playback.voice, put_wav("1_voice.wav", 300).c_str(), 0, 1000, -1), 1);
        take_commands();
        take_log();
        run_for(800);
        EXPECT_TRUE(take_commands("setaudio").empty());
        EXPECT_TRUE(take_log().empty());
        stop_all_audio();
    }
}

// Stop-all leaves nothing to duck: the next track starts at its own level.
TEST_F(MusicDuckTest, StopAllLetsTheMusicBackAtOnce)
{
    ASSERT_EQ(play_music(put_mp3("1_loop.mp3").c_str(), 1), 1);
    ASSERT_EQ(play_file(&playback.voice, put_wav("1_voice.wav", 3000).c_str(), 0, 1000, -1), 1);
    run_for(400);
    EXPECT_EQ(director.music_duck.level, 200);
    stop_all_audio();
    EXPECT_EQ(director.music_duck.level, 1000);
    EXPECT_EQ(playback.mix_gains.music, 1000);
    take_commands();
    ASSERT_EQ(play_music(put_mp3("2_loop.mp3").c_str(), 1), 1);
    EXPECT_EQ(texts(take_commands("setaudio")), std::vector<std::string>{"setaudio kavrimus0 volume to 850"});
}

}  // namespace
