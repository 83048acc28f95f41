// The game's pause and sliders as an author hears and sees them: a held
// sound is silent for the pause and goes on with what it had left, a moved
// slider changes the level of an MCI sound, and the timeline shows the
// paused span on the lane and the game's pauses and slider moves on a row of
// their own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "platform/sim/sim_multimedia.h"
#include "platform/sim/sim_world.h"
#include "playback/channel_pause.h"
#include "playback/channel_stop.h"
#include "playback/game_sliders.h"
#include "playback/mci_player.h"
#include "playback/play_file.h"
#include "playback/playback_state.h"
#include "support/mix_fixture.h"
#include "tools/render/timeline_svg.h"
#include "tools/replay/sound_record.h"

namespace {

SimEvent game_event(std::uint64_t ms, SimEventKind kind, std::int64_t value)
{
    SimEvent e{};
    e.time_ms = ms;
    e.kind = kind;
    e.number = value;
    return e;
}

}  // namespace

class PauseMixTest : public MixTest {};

// 3 s of tone from 1000, held from 1500 to 2500: sound, silence, then the
// 2.5 s it had left, so it ends at 5000 (a restart would end it at 5500).
TEST_F(PauseMixTest, AHeldSoundIsSilentThenGoesOnWithWhatItHadLeft)
{
    struct Case {
        const char* name;
        bool mci;
    };
    for (const Case c : {Case{"waveOut", false}, Case{"MCI", true}}) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        if (c.mci) sim_fail(SimFault::waveout_open);
        const std::string path = put("voice.wav", tone_wav(Tone{44100, 1, 16, 3.0, 500, 0.5}));
        sim_advance_to(1000);
        ASSERT_EQ(play_file(&playback.voice, path.c_str(), 0, 1000, -1), 1);
        passes_until(1500, {&playback.voice});
        pause_channel(&playback.voice);
        ASSERT_EQ(playback.voice.paused, 1);
        sim_advance_to(2500);
        resume_channel(&playback.voice);
        passes_until(6000, {&playback.voice});
        ASSERT_FALSE(playback.voice.active);
        Mix mix = mixdown(6000);

        EXPECT_NEAR(amplitude_at(mix.left, 500, 1010, 1490), 0.5, 0.01);
        EXPECT_EQ(rms(mix.left, 1500.05, 2500), 0.0);
        EXPECT_NEAR(amplitude_at(mix.left, 500, 2510, 4990), 0.5, 0.01);
        EXPECT_NEAR(last_sound_ms(mix.left), 5000, 0.05);

        const SoundRecord record = read_sound_record(sim.trace);
        ASSERT_EQ(record.sources.size(), 1u);
        ASSERT_EQ(record.sources[0].plays.size(), 2u);
        const SoundPlay& held = record.plays[0];
        const SoundPlay& rest = record.plays[1];
        EXPECT_EQ(held.held, 1);
        EXPECT_EQ(held.stop_ms, 1500u);
        EXPECT_EQ(rest.start_ms, 2500u);
        EXPECT_EQ(rest.first_frame, 22050u);
        EXPECT_EQ(rest.first_frame + rest.frames, 132300u);
        ASSERT_EQ(record.sources[0].pauses.size(), 1u);
        EXPECT_EQ(record.sources[0].pauses[0].start_ms, 1500u);
        EXPECT_EQ(record.sources[0].pauses[0].end_ms, 2500u);
    }
}

// The level an MCI sound is mixed at follows the slider. The tone is a WAV
// opened by mpegvideo, as an MP3 would be, so that its volume can move.
TEST_F(PauseMixTest, AMovedSliderChangesTheLevelOfAnMciSound)
{
    const std::string path = put("voice.wav", tone_wav(Tone{44100, 1, 16, 3.0, 500, 0.5}));
    mci("open \"" + path + "\" type mpegvideo alias kavrivoice");
    playback.voice.active = 1;
    playback.voice.volume = 1000;
    mci("play kavrivoice from 0");
    sim_advance_to(1000);
    follow_game_sliders(64, 16);
    sim_advance_to(2000);
    follow_game_sliders(64, 64);
    Mix mix = mixdown(2900);
    EXPECT_NEAR(amplitude_at(mix.left, 500, 10, 990), 0.5, 0.01);
    EXPECT_NEAR(amplitude_at(mix.left, 500, 1010, 1990), 0.125, 0.005);
    EXPECT_NEAR(amplitude_at(mix.left, 500, 2010, 2890), 0.5, 0.01);
    stop_channel(&playback.voice);
}

// A WAV on waveOut takes a moved slider into the next buffer it queues: what
// the ring already holds (four passes of 50 ms) plays on at the old level.
TEST_F(PauseMixTest, AMovedSliderChangesTheLevelOfAWaveOutSoundFromItsNextBuffer)
{
    const std::string path = put("voice.wav", tone_wav(Tone{44100, 1, 16, 3.0, 500, 0.5}));
    ASSERT_EQ(play_file(&playback.voice, path.c_str(), 0, 1000, -1), 1);
    ASSERT_NE(playback.voice.waveout, kNoHandle);
    passes_until(1000, {&playback.voice});
    follow_game_sliders(64, 16);
    passes_until(2000, {&playback.voice});
    follow_game_sliders(64, 64);
    passes_until(2900, {&playback.voice});
    Mix mix = mixdown(2900);
    EXPECT_NEAR(amplitude_at(mix.left, 500, 10, 1190), 0.5, 0.01);
    EXPECT_NEAR(amplitude_at(mix.left, 500, 1210, 2190), 0.125, 0.005);
    EXPECT_NEAR(amplitude_at(mix.left, 500, 2210, 2890), 0.5, 0.01);
    stop_channel(&playback.voice);
}

TEST_F(PauseMixTest, TheTimelineShowsPausedSpansAndTheGamesRowOnlyWhenTheGameMoved)
{
    const std::string path = put("SD/voice.wav", tone_wav(Tone{22050, 1, 16, 2.0, 500, 0.5}));
    ASSERT_EQ(play_file(&playback.voice, path.c_str(), 0, 1000, -1), 1);
    const std::string plain = timeline_svg(3000, sim.trace, "plain");
    EXPECT_EQ(plain.find(">game<"), std::string::npos);
    EXPECT_EQ(count(plain, "<rect class=\"paused\""), 0);

    passes_until(500, {&playback.voice});
    pause_channel(&playback.voice);
    sim_advance_to(1500);
    resume_channel(&playback.voice);
    sim.events = {game_event(500, SimEventKind::menu, 1), game_event(900, SimEventKind::radio_volume, 20),
                  game_event(1200, SimEventKind::sfx_volume, 0), game_event(1500, SimEventKind::menu, 0),
                  game_event(2500, SimEventKind::pause, 1)};
    sim.next_event = sim.events.size();
    const std::string svg = timeline_svg(3000, sim.trace, "paused");
    const std::string file = make_test_folder("out") + "/timeline.svg";
    std::ofstream(file, std::ios::binary) << svg;
    EXPECT_EQ(std::system((std::string(ST_XMLLINT) + " --noout '" + file + "'").c_str()), 0);

    // The voice: two passes, the span between them greyed, no red edge.
    const std::size_t name = svg.find("voice.wav</text>");
    const std::size_t bar = svg.rfind("<g class=\"sound\">", name);
    ASSERT_NE(name, std::string::npos);
    const std::string voice = svg.substr(bar, name - bar);
    EXPECT_EQ(count(voice, "<rect class=\"seg-wav\""), 2);
    EXPECT_EQ(count(voice, "<rect class=\"paused\""), 1);
    EXPECT_EQ(count(voice, "class=\"cut\""), 0);
    // The game's row: the menu's span, the pause still open at the end, and
    // the two slider moves.
    EXPECT_NE(svg.find(">game<"), std::string::npos);
    EXPECT_NE(svg.find("game paused 0.500 s to 1.500 s"), std::string::npos);
    EXPECT_NE(svg.find("game paused 2.500 s to 3.000 s"), std::string::npos);
    EXPECT_NE(svg.find(">radio 20<"), std::string::npos);
    EXPECT_NE(svg.find(">sfx 0<"), std::string::npos);
    stop_channel(&playback.voice);
}
