// The mixdown measured, not restated: where each sound begins and ends in the
// rendered file, at what level, at what pitch, and what the sum does when it
// runs past full scale.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

#include "platform/sim/sim_multimedia.h"
#include "platform/sim/sim_world.h"
#include "playback/channel_stop.h"
#include "playback/mci_player.h"
#include "playback/play_file.h"
#include "playback/playback_state.h"
#include "support/mix_fixture.h"

namespace {

// An empty ID3v2.4 tag in front: the in-memory MP3 route wants one.
std::string with_id3(const std::string& mp3)
{
    return std::string("ID3\x04\x00\x00\x00\x00\x00\x00", 10) + mp3;
}

// How long the sound started last lasts, in ms.
double last_start_ms()
{
    for (auto e = sim.sound.events.rbegin(); e != sim.sound.events.rend(); ++e)
        if (e->kind == SimSoundEventKind::start)
            return static_cast<double>(e->frames) * 1000.0 /
                   sim.sound.sources[static_cast<std::size_t>(e->source)].audio.rate;
    return 0;
}

// Where the sound begins, counted from `from_ms`.
double first_sound_after(const std::vector<float>& samples, double from_ms)
{
    const long skip = std::lround(from_ms * 44.1);
    return first_sound_ms(std::vector<float>(samples.begin() + skip, samples.end()));
}

}  // namespace

class MixdownTest : public MixTest {};

// Each route starts its sound at 1000 ms: silence before, the sound from that
// millisecond on (a decoded MP3 within its encoder's delay, well inside one
// pass), at the level the route gives it.
TEST_F(MixdownTest, SoundIsPresentFromItsStartAtItsLevel)
{
    struct Case {
        const char* name;
        std::function<void(MixTest*)> start;  // at 1000 ms
        double hz;
        double level;      // expected peak of the hz component, left channel
        double latency;    // ms after the start by which the sound is there
        double tail;       // how close to its length the last sample lies (an MP3 ends in padding)
        double tolerance;  // of the level: a lossy MP3 is a little below its source's
    };
    const Case cases[] = {
        {"WAV on waveOut at its recorded level",
         [](MixTest* t) {
             std::string path = t->put("a.wav", tone_wav(Tone{44100, 2, 16, 1.0, 500, 0.5}));
             ASSERT_EQ(play_file(&playback.voice, path.c_str(), 0, 300, -1), 1);  // the volume is not applied
         },
         500, 0.5, 1, 0.05, 0.01},
        {"WAV through MCI waveaudio, fixed volume",
         [](MixTest* t) {
             sim_fail(SimFault::waveout_open);
             std::string path = t->put("b.wav", tone_wav(Tone{44100, 2, 16, 1.0, 500, 0.5}));
             ASSERT_EQ(play_file(&playback.sfx, path.c_str(), 0, 300, -1), 1);
         },
         500, 0.5, 1, 0.05, 0.01},
        {"WAV through MCI mpegvideo at its setaudio volume",
         [](MixTest* t) {
             std::string path = t->put("c.wav", tone_wav(Tone{44100, 2, 16, 1.0, 500, 0.5}));
             mci("open \"" + path + "\" type mpegvideo alias kavriamb");
             mci("setaudio kavriamb volume to 600");
             mci("play kavriamb from 0");
         },
         500, 0.3, 1, 0.05, 0.01},
        {"MP3 through MCI at its setaudio volume",
         [](MixTest* t) {
             std::string path = t->put("d.mp3", fixture("tone_stereo_44k.mp3"));
             ASSERT_EQ(play_file(&playback.music[0], path.c_str(), 0, 500, -1), 1);
         },
         440, 0.25, 50, 30, 0.06},
        {"MP3 decoded on waveOut, volume in its samples",
         [](MixTest* t) {
             sim_fail(SimFault::mci_open, "*.mp3");
             std::string path = t->put("e.mp3", with_id3(fixture("tone_stereo_44k.mp3")));
             ASSERT_EQ(play_file(&playback.music[1], path.c_str(), 0, 500, -1), 1);
         },
         440, 0.25, 50, 30, 0.06},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        sim_advance_to(1000);
        c.start(this);
        const double length = last_start_ms();
        Mix mix = mixdown(3000);
        EXPECT_EQ(rms(mix.left, 0, 1000), 0.0);
        EXPECT_EQ(rms(mix.right, 0, 1000), 0.0);
        EXPECT_GE(first_sound_ms(mix.left), 1000.0);
        EXPECT_LE(first_sound_ms(mix.left), 1000.0 + c.latency);
        const double from = 1000 + c.latency, to = 1000 + length - 20;
        EXPECT_NEAR(amplitude_at(mix.left, c.hz, from, to), c.level, c.level * c.tolerance);
        EXPECT_NEAR(last_sound_ms(mix.left), 1000 + length, c.tail);
        EXPECT_EQ(rms(mix.left, 1000 + length + 0.05, 3000), 0.0);
    }
}

// Two MCI tracks crossfade by volume commands a pass apart: in every pass the
// level of each follows the command in force.
TEST_F(MixdownTest, CrossfadeEnvelopeFollowsTheVolumeCommands)
{
    // 40 ms windows hold whole periods of both tones, so each is measured
    // without the other leaking in.
    std::string out = put("out.wav", tone_wav(Tone{44100, 2, 16, 3.0, 500, 0.5}));
    std::string in = put("in.wav", tone_wav(Tone{44100, 2, 16, 3.0, 1000, 0.5}));
    sim_advance_to(1000);
    mci("open \"" + out + "\" type mpegvideo alias kavrimus0");
    mci("open \"" + in + "\" type mpegvideo alias kavrimus1");
    mci("setaudio kavrimus1 volume to 0");
    mci("play kavrimus0 from 0");
    mci("play kavrimus1 from 0");
    for (int k = 1; k <= 20; ++k) {
        os_sleep(50);
        mci("setaudio kavrimus0 volume to " + std::to_string(1000 - 50 * k));
        mci("setaudio kavrimus1 volume to " + std::to_string(50 * k));
    }
    Mix mix = mixdown(2500);
    for (int k = 0; k <= 20; ++k) {
        SCOPED_TRACE("pass " + std::to_string(k));
        const double from = 1000 + 50 * k + 5;
        EXPECT_NEAR(amplitude_at(mix.left, 500, from, from + 40), 0.5 * (1000 - 50 * k) / 1000.0, 0.002);
        EXPECT_NEAR(amplitude_at(mix.right, 1000, from, from + 40), 0.5 * (50 * k) / 1000.0, 0.002);
    }
    // Silent at volume 0 from the last command on.
    EXPECT_LT(amplitude_at(mix.left, 500, 2005, 2485), 1e-4);
}

// A stop cuts at its millisecond, on both routes: nothing after it.
TEST_F(MixdownTest, StoppedSoundIsSilentAfterwards)
{
    std::string wav = put("voice.wav", tone_wav(Tone{44100, 1, 16, 3.0, 500, 0.5}));
    std::string mp3 = put("music.mp3", fixture("tone_stereo_44k.mp3"));
    sim_advance_to(1000);
    ASSERT_EQ(play_file(&playback.voice, wav.c_str(), 0, 1000, -1), 1);
    ASSERT_EQ(play_file(&playback.music[0], mp3.c_str(), 1, 1000, -1), 1);
    passes_until(1500, {&playback.music[0], &playback.voice});
    stop_channel(&playback.voice);
    stop_channel(&playback.music[0]);
    Mix mix = mixdown(4000);
    EXPECT_GT(rms(mix.left, 1400, 1500), 0.2);
    EXPECT_NEAR(last_sound_ms(mix.left), 1500, 0.05);
    EXPECT_EQ(rms(mix.right, 1500.05, 4000), 0.0);
}

// A loop is its restarts: each pass sounds from the moment the system
// restarted it, with the gap the polling left in between.
// Through MCI a loop restarts in the pass that finds it stopped: a gap.
TEST_F(MixdownTest, AnMciLoopRepeatsAtEachRestart)
{
    sim_fail(SimFault::waveout_open);
    // 320 ms: it ends between two passes, so each restart comes 30 ms late.
    std::string path = put("amb_loop.wav", tone_wav(Tone{22050, 1, 16, 0.32, 500, 0.5}));
    ASSERT_EQ(play_file(&playback.ambience, path.c_str(), 1, 1000, -1), 1);
    passes_until(2000, {&playback.ambience});
    stop_channel(&playback.ambience);
    Mix mix = mixdown(2000);

    std::vector<std::uint64_t> starts;
    for (const SimSoundEvent& e : sim.sound.events)
        if (e.kind == SimSoundEventKind::start) starts.push_back(e.time_ms);
    ASSERT_GE(starts.size(), 5u);
    for (std::size_t i = 0; i < starts.size(); ++i) {
        const double t = static_cast<double>(starts[i]);
        SCOPED_TRACE("pass from " + std::to_string(starts[i]));
        EXPECT_EQ(starts[i], i * 350);
        if (t + 320 > 2000) continue;
        EXPECT_NEAR(amplitude_at(mix.left, 500, t + 10, t + 310), 0.5, 0.01);
        EXPECT_EQ(rms(mix.left, t + 320.05, t + 350), 0.0);  // the gap
        EXPECT_NEAR(first_sound_after(mix.left, t), 0.0, 0.1);
    }
}

// On waveOut each pass of a loop is queued right behind the one before: the
// mix holds the file's samples over and over without a gap, at any rate.
TEST_F(MixdownTest, AWaveOutLoopIsSampleContinuous)
{
    struct Case {
        Tone tone;
        bool exact;  // at the mix's own format the mix is the file's samples
    };
    // 12345 frames: a pass ends inside a ring buffer and between two passes.
    const Case cases[] = {
        {Tone{44100, 2, 16, 12345.0 / 44100, 700, 0.5}, true},
        {Tone{22050, 1, 16, 12345.0 / 22050, 500, 0.5}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.tone.rate));
        TearDown();
        SetUp();
        const std::string file = tone_wav(c.tone);
        std::string path = put("amb_loop.wav", file);
        ASSERT_EQ(play_file(&playback.ambience, path.c_str(), 1, 1000, -1), 1);
        passes_until(2000, {&playback.ambience});
        stop_channel(&playback.ambience);
        Mix mix = mixdown(2000);

        int starts = 0;
        for (const SimSoundEvent& e : sim.sound.events) starts += e.kind == SimSoundEventKind::start;
        EXPECT_EQ(starts, 1);
        EXPECT_EQ(sim.sound.sources.back().underruns, 0);
        const double pass_ms = 12345.0 * 1000 / c.tone.rate;
        for (double t = 0; t + pass_ms < 1950; t += pass_ms) {
            SCOPED_TRACE("pass from " + std::to_string(t));
            // No gap where one pass meets the next, and the tone at its level.
            EXPECT_GT(rms(mix.left, t + pass_ms - 2, t + pass_ms + 2), 0.3);
            EXPECT_NEAR(amplitude_at(mix.left, c.tone.hz, t + 5, t + pass_ms - 5), 0.5, 0.01);
        }
        if (!c.exact) continue;
        const std::size_t values = (file.size() - 44) / 2;
        for (std::size_t i = 0; i < 2 * 88200 - 8820; ++i) {
            std::int16_t v;
            std::memcpy(&v, file.data() + 44 + 2 * (i % values), 2);
            ASSERT_NEAR(mix.raw[i], v, 1) << i;
        }
    }
}

// Sources at other rates and channel counts come out at their pitch and
// length, on both sides, without the images that sample dropping or
// repeating would leave.
TEST_F(MixdownTest, ConvertedSourcesKeepTheirPitch)
{
    struct Case {
        const char* name;
        std::function<void(MixTest*)> start;  // at 500 ms
        double hz;
        double purity;  // the tone's share of the signal, at least
        double tail;    // how close to its length the last sample lies (an MP3 ends in padding)
        double from;    // where the tone lies, in ms after its start (an MP3's comes after
        double to;      // the encoder's delay); `to` below 0 counts from the end
    };
    const Case cases[] = {
        {"mono 22050 Hz WAV on waveOut",
         [](MixTest* t) {
             std::string p = t->put("m22.wav", tone_wav(Tone{22050, 1, 16, 0.5, 1000, 0.5}));
             ASSERT_EQ(play_file(&playback.events[0], p.c_str(), 0, 1000, -1), 1);
         },
         1000, 0.9999, 0.05, 50, -30},
        {"mono 8-bit 11025 Hz WAV on waveOut",
         [](MixTest* t) {
             std::string p = t->put("m11.wav", tone_wav(Tone{11025, 1, 8, 0.5, 300, 0.5}));
             ASSERT_EQ(play_file(&playback.events[1], p.c_str(), 0, 1000, -1), 1);
         },
         300, 0.999, 0.05, 50, -30},
        {"stereo float 48000 Hz WAV through MCI",
         [](MixTest* t) {
             std::string p = t->put("f48.wav", tone_wav(Tone{48000, 2, 0, 0.5, 1000, 0.5}));
             mci("open \"" + p + "\" type mpegvideo alias kavriev2");
             mci("play kavriev2 from 0");
         },
         1000, 0.9999, 0.05, 50, -30},
        {"stereo 24-bit 96000 Hz WAV through MCI waveaudio",
         [](MixTest* t) {
             std::string p = t->put("s96.wav", tone_wav(Tone{96000, 2, 24, 0.5, 700, 0.5}));
             mci("open \"" + p + "\" type waveaudio alias kavriev3");
             mci("play kavriev3 from 0");
         },
         700, 0.9999, 0.05, 50, -30},
        {"mono 8000 Hz MP3 through MCI",
         [](MixTest* t) {
             std::string p = t->put("m8.mp3", fixture("tone_mono_8k.mp3"));
             ASSERT_EQ(play_file(&playback.events[4], p.c_str(), 0, 1000, -1), 1);
         },
         440, 0.99, 30, 160, 370},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        sim_advance_to(500);
        c.start(this);
        passes_until(1500, std::vector<AudioChannel*>(AllChannels.begin(), AllChannels.end()));
        const double length = last_start_ms();
        Mix mix = mixdown(1500);
        const double from = 500 + c.from, to = 500 + (c.to < 0 ? length + c.to : c.to);
        EXPECT_NEAR(pitch(mix.left, from, to), c.hz, c.hz * 0.002);
        EXPECT_NEAR(pitch(mix.right, from, to), c.hz, c.hz * 0.002);
        const double tone = amplitude_at(mix.left, c.hz, from, to) / std::sqrt(2.0);
        EXPECT_GE(tone / rms(mix.left, from, to), c.purity);
        EXPECT_NEAR(last_sound_ms(mix.left), 500 + length, c.tail);
        EXPECT_EQ(rms(mix.left, 0, 500), 0.0);
    }
}

// Two sounds at 0.8 of full scale add up past it: the sum holds at the
// limit instead of wrapping round to the other sign.
TEST_F(MixdownTest, SumIsClippedNotWrapped)
{
    std::string up = put("up.wav", tone_wav(Tone{44100, 2, 16, 0.5, 0, 0.8}));
    std::string down = put("down.wav", tone_wav(Tone{44100, 2, 16, 0.5, 0, -0.8}));
    ASSERT_EQ(play_file(&playback.voice, up.c_str(), 0, 1000, -1), 1);
    ASSERT_EQ(play_file(&playback.sfx, up.c_str(), 0, 1000, -1), 1);
    passes_until(1000, {&playback.voice, &playback.sfx});
    ASSERT_EQ(play_file(&playback.voice, down.c_str(), 0, 1000, -1), 1);
    ASSERT_EQ(play_file(&playback.sfx, down.c_str(), 0, 1000, -1), 1);
    passes_until(2000, {&playback.voice, &playback.sfx});
    Mix mix = mixdown(2000);
    for (std::size_t i = 0; i < mix.raw.size(); ++i) {
        const double ms = static_cast<double>(i / 2) / 44.1;
        if (ms < 499) {
            ASSERT_EQ(mix.raw[i], 32767) << "at " << ms << " ms";
        }
        if (ms >= 1000 && ms < 1499) {
            ASSERT_EQ(mix.raw[i], -32768) << "at " << ms << " ms";
        }
    }
}

// What cannot be rendered is left silent and said so.
TEST_F(MixdownTest, SoundsThatCannotBeRenderedAreNamed)
{
    struct Case {
        const char* name;
        bool keep_samples;
        bool remove_file;
        const char* note;
    };
    const Case cases[] = {
        {"waveOut samples not kept", false, false, "waveOut: the samples were not kept"},
        {"MCI file removed after the run", true, true, "gone.wav: the file is gone; left silent"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        sim.sound.keep_samples = c.keep_samples ? 1 : 0;
        if (c.remove_file) sim_fail(SimFault::waveout_open);
        std::string path = put("gone.wav", tone_wav(Tone{44100, 2, 16, 0.5, 500, 0.5}));
        ASSERT_EQ(play_file(&playback.voice, path.c_str(), 0, 1000, -1), 1);
        if (c.remove_file) std::remove((game_dir + "/gone.wav").c_str());
        std::vector<std::string> notes;
        Mix mix = mixdown(1000, &notes);
        ASSERT_EQ(notes.size(), 1u);
        EXPECT_EQ(notes[0].rfind(c.note, 0), 0u) << notes[0];
        EXPECT_EQ(rms(mix.left, 0, 1000), 0.0);
    }
}

// A play that MCI starts inside its sound sounds from there on, whether its
// sound is streamed for that one play or rendered once for several: the
// first half of this file is 500 Hz, the second 1000 Hz.
TEST_F(MixdownTest, APlayFromInsideTheSoundSoundsFromThere)
{
    struct Case {
        const char* name;
        bool played_before;  // a first play from the start makes the sound shared by two plays
    };
    for (const Case c : {Case{"one play, streamed", false}, Case{"two plays, rendered once", true}}) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        // One header, then the samples of both tones.
        std::string both = tone_wav(Tone{22050, 1, 16, 0.5, 500, 0.5}) +
                           tone_wav(Tone{22050, 1, 16, 0.5, 1000, 0.5}).substr(44);
        const std::uint32_t data = static_cast<std::uint32_t>(both.size() - 44);
        for (int i = 0; i < 4; ++i) {
            both[4 + i] = static_cast<char>(((data + 36) >> (8 * i)) & 0xFF);
            both[40 + i] = static_cast<char>((data >> (8 * i)) & 0xFF);
        }
        const std::string path = put("halves.wav", both);
        mci("open \"" + path + "\" type waveaudio alias kavrisfx");
        if (c.played_before) {
            mci("play kavrisfx from 0");
            sim_advance_to(200);
            mci("stop kavrisfx");
        }
        sim_advance_to(1000);
        mci("play kavrisfx from 500");
        sim_advance_to(2000);
        mci("close kavrisfx");
        std::vector<std::string> notes;
        Mix mix = mixdown(2000, &notes);
        EXPECT_TRUE(notes.empty()) << notes.front();
        EXPECT_NEAR(pitch(mix.left, 1020, 1480), 1000.0, 2.0);
        EXPECT_NEAR(last_sound_ms(mix.left), 1500.0, 0.1);
        if (c.played_before) {
            EXPECT_NEAR(pitch(mix.left, 20, 180), 500.0, 1.0);
        }
    }
}

// The same for an MP3, whose decoder cannot seek: it decodes up to the start
// and sounds the rest, 440 Hz on the left, to the file's end; at once, not
// after the silence the encoder put at the file's beginning.
TEST_F(MixdownTest, AnMp3PlayedFromInsideSoundsItsRest)
{
    const std::string path = put("tone.mp3", fixture("tone_stereo_44k.mp3"));
    mci("open \"" + path + "\" type mpegvideo alias kavrimus0");
    sim_advance_to(1000);
    mci("play kavrimus0 from 100");
    const double rest = last_start_ms();
    sim_advance_to(1500);
    mci("close kavrimus0");
    std::vector<std::string> notes;
    Mix mix = mixdown(1500, &notes);
    EXPECT_TRUE(notes.empty()) << notes.front();
    ASSERT_GT(rest, 50.0);  // the file decodes to a little over 200 ms
    EXPECT_NEAR(pitch(mix.left, 1010, 1000 + rest - 10), 440.0, 2.0);
    EXPECT_NEAR(last_sound_ms(mix.left), 1000.0 + rest, 30.0);
    EXPECT_EQ(rms(mix.left, 0, 1000), 0.0);
    EXPECT_GT(rms(mix.left, 1000, 1010), 0.2);
}
