// The mission's mix on the channels: a gain per kind of cue on what MCI is
// sent and on the samples waveOut is given, sent anew only where it changes
// something; and the seamless MP3 loop, decoded first (tagged or not) with a
// volume that can move, MCI behind it when the decoder refuses the file.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/sim/sim_decoder_heap.h"
#include "platform/sim/sim_multimedia.h"
#include "platform/sim/sim_world.h"
#include "playback/channel_stop.h"
#include "playback/game_sliders.h"
#include "playback/mci_player.h"
#include "playback/mix_gain.h"
#include "playback/play_file.h"
#include "playback/playback_state.h"
#include "playback_fixture.h"
#include "runtime/runtime_state.h"

namespace {

using Lines = std::vector<std::string>;

class MixGainTest : public PlaybackTest {
protected:
    void TearDown() override
    {
        for (AudioChannel* channel : AllChannels) stop_channel(channel);
        expect_nothing_left_open();
        PlaybackTest::TearDown();
    }
};

MixGains gains(std::int32_t music, std::int32_t voice, std::int32_t sfx, std::int32_t ambience)
{
    MixGains g;
    g.music = music;
    g.voice = voice;
    g.sfx = sfx;
    g.ambience = ambience;
    return g;
}

TEST_F(MixGainTest, EachChannelIsSentItsVolumeTimesItsKindsGainAndItsSlider)
{
    struct Case {
        AudioChannel* channel;
        MixGains gains;
        GameSliders sliders;
        std::int32_t volume;
        std::int32_t sent;
    };
    const Case cases[] = {
        {&playback.music[0], gains(500, 1000, 1000, 1000), {64, 64}, 850, 425},
        {&playback.music[1], gains(500, 1000, 1000, 1000), {32, 64}, 850, 212},  // 425 x 32 / 64
        {&playback.voice, gains(1000, 333, 1000, 1000), {64, 64}, 1000, 333},
        {&playback.events[5], gains(1000, 333, 1000, 1000), {64, 16}, 1000, 83},
        {&playback.sfx, gains(1000, 1000, 0, 1000), {64, 64}, 850, 0},
        {&playback.ambience, gains(1000, 1000, 1000, 999), {64, 64}, 700, 699},
        {&playback.preview, gains(0, 0, 0, 0), {64, 64}, 1000, 1000},  // the F10 preview plays at full
    };
    for (const Case& c : cases) {
        playback.mix_gains = c.gains;
        playback.sliders = c.sliders;
        EXPECT_EQ(slider_volume(c.channel, c.volume), c.sent) << c.channel->alias;
    }
}

// New gains are sent to MCI channels whose volume can move, and only where
// what is sent changes; waveOut and waveaudio channels are sent nothing.
TEST_F(MixGainTest, AppliedGainsAreSentOnlyWhereTheyChangeWhatIsSent)
{
    const std::string mp3 = put("a.mp3", fixture("tone_mono_8k.mp3"));
    const std::string wav = put("a.wav", make_wav(1, 1, 8000, 16, 800));
    ASSERT_EQ(play_file(&playback.music[0], mp3.c_str(), 1, 850, -1), 1);
    ASSERT_EQ(play_file(&playback.voice, mp3.c_str(), 1, 1000, -1), 1);
    ASSERT_EQ(play_file(&playback.preview, mp3.c_str(), 1, 1000, -1), 1);
    ASSERT_EQ(play_file(&playback.sfx, wav.c_str(), 1, 850, -1), 1);  // waveOut
    sim_fail(SimFault::waveout_open);
    ASSERT_EQ(play_file(&playback.ambience, wav.c_str(), 1, 700, -1), 1);  // waveaudio: fixed volume
    sim_heal();
    const std::vector<std::string> logged = log_lines();
    take_commands();

    apply_mix_gains(gains(1000, 1000, 1000, 1000));
    EXPECT_EQ(take_commands(), Lines{});
    apply_mix_gains(gains(500, 1000, 200, 200));
    EXPECT_EQ(take_commands(), Lines{"setaudio kavrimus0 volume to 425"});
    apply_mix_gains(gains(500, 400, 100, 100));
    EXPECT_EQ(take_commands(), Lines{"setaudio kavrivoice volume to 400"});
    apply_mix_gains(gains(500, 400, 100, 100));
    EXPECT_EQ(take_commands(), Lines{});
    // The channels keep the volumes they were asked for; the WAV warning of
    // the fixed channel is never written.
    EXPECT_EQ(playback.music[0].volume, 850);
    EXPECT_EQ(playback.voice.volume, 1000);
    EXPECT_EQ(log_lines(), logged);
}

// A WAV on waveOut takes the gain (times its slider) into every buffer
// queued after it changed; a decoded MP3 its volume times both.
TEST_F(MixGainTest, WaveOutSamplesCarryTheGainFromTheNextBuffer)
{
    std::string square, float_square, byte_square;
    for (int i = 0; i < 8000; ++i) {
        const bool high = i % 16 < 8;
        square += le16(static_cast<std::uint16_t>(high ? 12000 : -12000));
        const float v = high ? 0.375f : -0.375f;
        std::uint32_t bits;
        std::memcpy(&bits, &v, 4);
        float_square += le32(bits);
        byte_square += static_cast<char>(high ? 228 : 28);
    }
    struct Case {
        const char* name;
        std::string path;
        int width;  // 1, 2, or 4 for float
        double full;
    };
    const Case cases[] = {
        {"16-bit", put("w.wav", pcm_wav(1, 1, 8000, 16, square)), 2, 12000},
        {"float", put("f.wav", pcm_wav(3, 1, 8000, 32, float_square)), 4, 12288},
        {"8-bit", put("b.wav", pcm_wav(1, 1, 8000, 8, byte_square)), 1, 100},
    };
    sim.sound.keep_samples = 1;
    auto peak = [](const std::vector<std::uint8_t>& run, std::size_t from, int width) {
        double top = 0;
        for (std::size_t i = from; i + static_cast<std::size_t>(width) <= run.size(); i += width) {
            double v;
            if (width == 4) {
                float f;
                std::memcpy(&f, &run[i], 4);
                v = f * 32768.0;
            } else if (width == 2) {
                v = static_cast<std::int16_t>(run[i] | (run[i + 1] << 8));
            } else {
                v = run[i] - 128;
            }
            top = std::max(top, std::fabs(v));
        }
        return top;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        playback.mix_gains = MixGains{};
        playback.sliders = GameSliders{64, 32};
        ASSERT_EQ(play_file(&playback.sfx, c.path.c_str(), 1, 850, -1), 1);
        const std::size_t queued = last_run().size();
        apply_mix_gains(gains(1000, 1000, 500, 1000));
        EXPECT_EQ(take_commands(), Lines{});
        play_out(&playback.sfx, 1000);
        const std::vector<std::uint8_t> run = last_run();
        // Before: the slider's half; after: a quarter (8-bit: truncated).
        EXPECT_NEAR(peak(std::vector<std::uint8_t>(run.begin(), run.begin() + queued), 0, c.width), c.full / 2, 1);
        EXPECT_NEAR(peak(run, queued, c.width), c.full / 4, 1);
        stop_channel(&playback.sfx);
    }
}

class SeamlessLoopTest : public MixGainTest {
protected:
    void SetUp() override
    {
        MixGainTest::SetUp();
        runtime.mix.in_effect.SeamlessMp3Loops = 1;
        untagged_ = put("u.mp3", fixture("tone_mono_8k.mp3"));
        tagged_ = put("t.mp3", id3_tagged(fixture("tone_mono_8k.mp3"), 20, false));
    }
    std::string untagged_;
    std::string tagged_;
};

TEST_F(SeamlessLoopTest, AnMp3LoopIsDecodedFirstTaggedOrNotOneShotsAndWavsKeepTheirRoute)
{
    struct Case {
        const char* name;
        AudioChannel* channel;
        std::string path;
        int loop;
        int seamless;
        const char* line;
        bool waveout;
    };
    const std::string wav = put("w.wav", make_wav(1, 1, 8000, 16, 800));
    const Case cases[] = {
        {"untagged music loop", &playback.music[0], untagged_, 1, 1, "PLAY RAM LOOP: ", true},
        {"tagged ambience loop", &playback.ambience, tagged_, 1, 1, "PLAY RAM LOOP: ", true},
        {"a one-shot keeps MCI", &playback.music[1], untagged_, 0, 1, "PLAY ONCE: ", false},
        {"a WAV loop keeps waveOut", &playback.ambience, wav, 1, 1, "PLAY WAV LOOP: ", true},
        {"without the mix's word, MCI", &playback.music[0], tagged_, 1, 0, "PLAY LOOP: ", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        runtime.mix.in_effect.SeamlessMp3Loops = c.seamless;
        take_commands();
        ASSERT_EQ(play_file(c.channel, c.path.c_str(), c.loop, 850, -1), 1);
        EXPECT_EQ(log_lines().back(), c.line + c.path);
        EXPECT_EQ(c.channel->waveout != kNoHandle, c.waveout);
        if (c.waveout) {
            EXPECT_EQ(take_commands(), Lines{});
        }
        stop_channel(c.channel);
    }
}

// Unlike the fallback route's, a seamless loop's volume moves: a crossfade
// starts it silent and every later volume reaches its next samples, with no
// command sent and no warning written.
TEST_F(SeamlessLoopTest, ItsVolumeMovesThroughItsSamples)
{
    sim.sound.keep_samples = 1;
    ASSERT_EQ(play_file(&playback.music[0], untagged_.c_str(), 1, 850, 0), 1);
    EXPECT_EQ(playback.music[0].fixed_volume, 0);
    EXPECT_EQ(playback.music[0].volume, 0);
    const std::size_t queued = last_run().size();
    std::vector<std::uint8_t> run = last_run();
    EXPECT_TRUE(std::all_of(run.begin(), run.end(), [](std::uint8_t b) { return b == 0; }));
    take_commands();
    set_channel_volume(&playback.music[0], 850);
    EXPECT_EQ(playback.music[0].volume, 850);
    EXPECT_EQ(take_commands(), Lines{});
    play_out(&playback.music[0], 600);
    run = last_run();
    EXPECT_TRUE(std::any_of(run.begin() + static_cast<std::ptrdiff_t>(queued), run.end(),
                            [](std::uint8_t b) { return b != 0; }));
    EXPECT_EQ(playback.mci_volume_unsupported, 0);
    EXPECT_EQ(log_lines(), Lines{"PLAY RAM LOOP: " + untagged_});
}

// The decoder refuses the file (here: it cannot have its memory): MCI plays
// the loop; when MCI cannot either, the decoder is not asked again.
TEST_F(SeamlessLoopTest, WhenTheDecoderRefusesMciPlaysTheLoop)
{
    const std::string refused = "MP3: seamless loop not decoded; trying MCI";
    sim_fail(SimFault::decoder_alloc);
    ASSERT_EQ(play_file(&playback.music[0], tagged_.c_str(), 1, 850, -1), 1);
    EXPECT_EQ(log_lines(), (Lines{refused, "PLAY LOOP: " + tagged_}));
    EXPECT_EQ(playback.music[0].waveout, kNoHandle);
    stop_channel(&playback.music[0]);

    sim_heal();
    const std::string junk = put("junk.mp3", std::string(4000, 'x'));
    sim_decoder_heap_reset_peak();
    EXPECT_EQ(play_file(&playback.music[0], junk.c_str(), 1, 850, -1), 0);
    const Lines lines = log_lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), refused), 2);
    EXPECT_EQ(lines.back(), "OPEN FAILURE: " + junk);
    EXPECT_EQ(sim.decoder_heap.requests, 1u);
    EXPECT_EQ(playback.music[0].active, 0);
}

}  // namespace
