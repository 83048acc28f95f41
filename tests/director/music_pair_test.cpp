// The music pair driven directly: which channel a track goes to, what is
// found already playing, fades that start from an idle channel or last a
// millisecond, fade-outs that cannot fade, a volume command that fails in
// the middle of a fade, and stop-all in the middle of a crossfade.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "director/director_state.h"
#include "director/music_pair.h"
#include "director/narration_queue.h"
#include "director/preview_hotkey.h"
#include "director/upkeep.h"
#include "director_fixture.h"
#include "platform/platform.h"
#include "platform/sim/sim_world.h"
#include "playback/audio_channel.h"
#include "playback/mci_player.h"
#include "playback/play_file.h"
#include "playback/playback_state.h"
#include "runtime/settings.h"

namespace {

using Lines = std::vector<std::string>;

// The tests call play_music, fade_out_music and stop_music directly and let run_for or pass move
// virtual time, since a fade advances in the upkeep. Results are read from director.music_fade,
// director.current_music and playback.music, and from the log and the MCI commands. take_log and
// take_commands empty what they return, so a bare call to either throws away the setup's output
// before the step under test.
class MusicPairTest : public DirectorTest {
protected:
    // Both settings are needed for a true crossfade: with PreventMusicCrossfadeEcho on, the old
    // track is stopped before the new one opens and there is nothing left to fade from. Call it
    // before play_music, which is where a fade begins.
    void enable_fades()
    {
        settings.EnableFades = 1;
        settings.PreventMusicCrossfadeEcho = 0;
    }
};

TEST_F(MusicPairTest, WithDefaultsTheOldTrackStopsBeforeTheNewOneStartsOnTheOtherChannel)
{
    const std::string a = put_mp3("1_loop.mp3");
    const std::string b = put_mp3("2_loop.mp3");
    ASSERT_EQ(play_music(a.c_str(), 1), 1);
    EXPECT_EQ(director.current_music, 0);
    take_commands();
    ASSERT_EQ(play_music(b.c_str(), 1), 1);
    EXPECT_EQ(director.current_music, 1);
    EXPECT_EQ(director.music_fade.mode, kFadeNone);
    EXPECT_EQ(playback.music[0].active, 0);
    // The whole list is compared, so order counts: the old alias is stopped and closed before the
    // new one opens, and the volume is set before play.
    EXPECT_EQ(texts(take_commands()),
              (Lines{"stop kavrimus0", "close kavrimus0", "open \"" + b + "\" type mpegvideo alias kavrimus1",
                     "setaudio kavrimus1 volume to 850", "play kavrimus1 from 0"}));
}

// An MCI one-shot keeps its channel active and its path set after it has run out. That is what
// lets a repeated request be recognised as the same track instead of starting it again.
TEST_F(MusicPairTest, AnEndedMciTrackStaysCurrentAndIsNotRestarted)
{
    const std::string a = put_mp3("1_.mp3");
    // The same-track check has to hold with the duplicate guard off as well, so both values are
    // tried.
    for (int guard : {1, 0}) {
        settings.PreventDuplicatePlayback = guard;
        // Leaves no current track from the previous round, so the track lands on channel 0 again,
        // where the checks below look.
        stop_all_audio();
        ASSERT_EQ(play_music(a.c_str(), 0), 1);
        run_for(1000);  // the 0.25 s track has long ended
        EXPECT_EQ(playback.music[0].active, 1) << guard;
        EXPECT_STREQ(playback.music[0].path, a.c_str());
        EXPECT_EQ(director.current_music, 0);
        take_log();
        take_commands();
        EXPECT_EQ(play_music(a.c_str(), 0), 1);
        EXPECT_EQ(take_log(), Lines{"MUSIC SAME TRACK: CONTINUING"}) << guard;
        EXPECT_TRUE(take_commands().empty()) << guard;
        EXPECT_EQ(director.current_music, 0);
    }
}

TEST_F(MusicPairTest, ATrackPlayingOnAnotherChannelIsLeftAlone)
{
    const std::string a = put_mp3("1_.mp3");
    const std::string b = put_mp3("2_.mp3");
    ASSERT_EQ(play_music(b.c_str(), 0), 1);
    ASSERT_EQ(play_file(&playback.voice, a.c_str(), 0, 1000, -1), 1);
    take_log();
    take_commands();
    // No file STD_1_.wav is written. Prefix and extension are left out of the comparison, so the
    // name matches 1_.mp3 on the voice channel and the call returns 1 without opening anything.
    EXPECT_EQ(play_music(cue_path("STD_1_.wav").c_str(), 0), 1);
    EXPECT_EQ(take_log(), Lines{"MUSIC ALREADY PLAYING ON ANOTHER CHANNEL: " + cue_path("STD_1_.wav")});
    EXPECT_TRUE(take_commands().empty());
    // The request leaves the pair as it was: 2_.mp3 is still the current track on channel 0.
    EXPECT_EQ(director.current_music, 0);
    EXPECT_STREQ(playback.music[0].path, b.c_str());
}

TEST_F(MusicPairTest, AWavTrackEndsOnItsIdleChannelAndTheNextOneCrossfadesFromIt)
{
    enable_fades();
    const std::string a = put_wav("1_.wav", 200);
    const std::string b = put_mp3("2_loop.mp3");
    ASSERT_EQ(play_music(a.c_str(), 0), 1);
    EXPECT_EQ(director.music_fade.active, 0);  // a WAV never fades
    EXPECT_NE(playback.music[0].waveout, kNoHandle);
    // The 200 ms WAV ends within these passes. Unlike an ended MCI track its channel goes idle,
    // with path and wave device released, yet current_music goes on naming channel 0.
    run_for(300);
    EXPECT_EQ(playback.music[0].active, 0);
    EXPECT_STREQ(playback.music[0].path, "");
    EXPECT_EQ(sim.accounting.open_wave_devices, 0);
    EXPECT_EQ(director.current_music, 0);

    // Because current_music is still 0, the new track goes to channel 1 and the fade is of the
    // cross kind, although its old side is silent.
    ASSERT_EQ(play_music(b.c_str(), 1), 1);
    EXPECT_EQ(director.current_music, 1);
    EXPECT_EQ(director.music_fade.active, 1);
    EXPECT_EQ(director.music_fade.mode, kFadeCross);
    EXPECT_EQ(director.music_fade.from_channel, 0);
    EXPECT_EQ(director.music_fade.to_channel, 1);
    EXPECT_EQ(director.music_fade.from_volume, 0);
    // With nothing audible to fade from, the fade lasts FadeInMs and not CrossfadeMs.
    EXPECT_EQ(director.music_fade.duration_ms, settings.FadeInMs);
}

// A WAV's volume is fixed, so a switch from a WAV still playing cannot
// crossfade: it cuts over.
TEST_F(MusicPairTest, ASwitchFromAPlayingWavTrackIsACut)
{
    enable_fades();
    ASSERT_EQ(play_music(put_wav("1_loop.wav", 200).c_str(), 1), 1);
    // Makes sure the old WAV is still sounding at the switch; an idle one would lead to a fade, as
    // in the test before.
    ASSERT_EQ(playback.music[0].active, 1);
    ASSERT_EQ(play_music(put_mp3("2_loop.mp3").c_str(), 1), 1);
    EXPECT_EQ(director.music_fade.active, 0);
    EXPECT_EQ(director.current_music, 1);
    EXPECT_EQ(playback.music[0].active, 0);
    // The new track has its full volume from the start, which shows that no fade-in took the place
    // of the crossfade.
    EXPECT_EQ(playback.music[1].volume, settings.Music);
}

// A duration of 0 is how an author turns one fade off: the track starts at
// its volume, and a switch cuts over at once.
TEST_F(MusicPairTest, AFadeInOfZeroMillisecondsIsNoFade)
{
    enable_fades();
    settings.FadeInMs = 0;
    ASSERT_EQ(play_music(put_mp3("1_loop.mp3").c_str(), 1), 1);
    EXPECT_EQ(director.music_fade.active, 0);
    EXPECT_EQ(playback.music[0].volume, settings.Music);
}

TEST_F(MusicPairTest, ACrossfadeOfZeroMillisecondsIsACut)
{
    enable_fades();
    settings.CrossfadeMs = 0;
    ASSERT_EQ(play_music(put_mp3("1_loop.mp3").c_str(), 1), 1);
    // Waits out the first track's fade-in, which CrossfadeMs does not touch. Otherwise the check
    // for no active fade after the switch could not tell the two fades apart.
    run_for(static_cast<std::uint32_t>(settings.FadeInMs) + 100);
    ASSERT_EQ(director.music_fade.active, 0);
    ASSERT_EQ(play_music(put_mp3("2_loop.mp3").c_str(), 1), 1);
    EXPECT_EQ(director.music_fade.active, 0);
    EXPECT_EQ(playback.music[1].volume, settings.Music);
    EXPECT_EQ(playback.music[0].active, 0);
}

TEST_F(MusicPairTest, AOneMillisecondFadeEndsAtTheFirstStepAfterItsStartTick)
{
    enable_fades();
    settings.FadeInMs = 1;
    ASSERT_EQ(play_music(put_mp3("1_loop.mp3").c_str(), 1), 1);
    ASSERT_EQ(director.music_fade.mode, kFadeIn);
    take_commands();
    // Called directly because a pass also sleeps PollMs, which would jump over the single
    // millisecond. No time has gone by since the start, so this step is 0/1 of the way and sends
    // volume 0.
    update_music_fade();
    EXPECT_EQ(director.music_fade.mode, kFadeIn);
    EXPECT_EQ(texts(take_commands()), Lines{"setaudio kavrimus0 volume to 0"});
    os_sleep(1);
    // One millisecond has now elapsed out of a duration of one, so this step reaches the full 850
    // and ends the fade.
    update_music_fade();
    EXPECT_EQ(director.music_fade.active, 0);
    EXPECT_EQ(director.music_fade.mode, kFadeNone);
    EXPECT_EQ(playback.music[0].volume, 850);
}

TEST_F(MusicPairTest, AFadeOutThatCannotFadeStopsAtOnceWithoutAWord)
{
    struct Case {
        std::int32_t enable_fades;
        std::int32_t fade_out_ms;
    };
    const std::string a = put_mp3("1_loop.mp3");
    // The first case has a duration but fades are off; the second has fades on but a duration of
    // 0. In the second the track is still fading in when fade_out_music is called, so that fade
    // must end as well.
    for (const Case c : {Case{0, 900}, Case{1, 0}}) {
        settings.EnableFades = c.enable_fades;
        settings.FadeOutMs = c.fade_out_ms;
        ASSERT_EQ(play_music(a.c_str(), 1), 1);
        take_log();
        fade_out_music();
        EXPECT_TRUE(take_log().empty()) << c.enable_fades << " " << c.fade_out_ms;
        EXPECT_EQ(director.current_music, -1);
        EXPECT_EQ(playback.music[0].active, 0);
        EXPECT_EQ(director.music_fade.active, 0);
    }
}

TEST_F(MusicPairTest, TheSameTrackAskedForDuringItsFadeOutFadesOutAllTheSame)
{
    settings.EnableFades = 1;
    const std::string a = put_mp3("1_loop.mp3");
    ASSERT_EQ(play_music(a.c_str(), 1), 1);
    fade_out_music();
    take_log();
    // The return value 1 means that the track is there, not that it will stay: the request neither
    // cancels the fade-out nor starts the track again.
    EXPECT_EQ(play_music(a.c_str(), 1), 1);
    EXPECT_EQ(take_log(), Lines{"MUSIC SAME TRACK: CONTINUING"});
    EXPECT_EQ(director.music_fade.mode, kFadeOut);
    run_for(1000);
    EXPECT_EQ(take_log(), Lines{"FADE OUT COMPLETE"});
    EXPECT_EQ(playback.music[0].active, 0);
    EXPECT_EQ(director.current_music, -1);
}

TEST_F(MusicPairTest, AFadeOutOrAStopEndsWithBothChannelsClosedWhicheverHeldTheMusic)
{
    settings.EnableFades = 1;
    for (bool fade : {true, false}) {
        for (int channel : {0, 1}) {
            SCOPED_TRACE(std::string(fade ? "fade-out, " : "stop, ") + "channel " + std::to_string(channel));
            // Resets the pair so that the first track of each round goes to channel 0, and a
            // second one to channel 1.
            stop_all_audio();
            // With the defaults each new track goes to the other channel.
            ASSERT_EQ(play_music(put_mp3("1_loop.mp3").c_str(), 1), 1);
            if (channel == 1) {
                ASSERT_EQ(play_music(put_mp3("2_loop.mp3").c_str(), 1), 1);
            }
            ASSERT_EQ(director.current_music, channel);
            run_for(600);  // the fade-in is over
            take_log();
            if (fade) {
                fade_out_music();
                // Drops what fade_out_music logged at its start, so that the completion line is
                // expected alone.
                take_log();
                run_for(1000);
                EXPECT_EQ(take_log(), Lines{"FADE OUT COMPLETE"});
            } else {
                stop_music();  // a "_stop" marker
            }
            EXPECT_EQ(director.current_music, -1);
            EXPECT_EQ(playback.music[0].active + playback.music[1].active, 0);
            // Counted at the sound card, so an alias left open by a channel that merely looks idle
            // would show up here.
            EXPECT_EQ(sim.accounting.open_mci_aliases, 0);
        }
    }
}

TEST_F(MusicPairTest, AStopDuringAFadeOutEndsTheFadeThere)
{
    settings.EnableFades = 1;
    ASSERT_EQ(play_music(put_mp3("1_loop.mp3").c_str(), 1), 1);
    run_for(600);  // the fade-in is over
    fade_out_music();
    run_for(100);
    take_log();
    // Discards the steps sent in the first 100 ms, so a volume command found later must come from
    // a fade that outlived the stop.
    take_commands();
    stop_music();  // a "_stop" marker
    EXPECT_EQ(director.music_fade.active, 0);
    run_for(1000);
    // Nothing more of the fade: no step sent to the closed channel, no end.
    EXPECT_EQ(take_log(), Lines{});
    EXPECT_EQ(texts(take_commands("setaudio")), Lines{});
}

TEST_F(MusicPairTest, ATrackSwitchedToWithoutAFadeEndsTheFadeOutUnderWay)
{
    // A WAV never fades, so it replaces the fading track at once, and the
    // fade-out must not cut it when its time is up.
    enable_fades();
    // After 1000 ms of this fade-out 4000 ms remain. The later run of 5000 ms therefore passes the
    // moment it would have ended, while the 10000 ms WAV is still playing.
    settings.FadeOutMs = 5000;
    ASSERT_EQ(play_music(put_mp3("1_loop.mp3").c_str(), 1), 1);
    run_for(600);
    fade_out_music();
    run_for(1000);
    const std::string wav = put_wav("2_.wav", 10000);
    // The switch closes channel 0 and must also clear the fade. If the fade stayed active, its end
    // would stop the music and set current_music to -1.
    ASSERT_EQ(play_music(wav.c_str(), 0), 1);
    EXPECT_EQ(playback.music[0].active, 0);
    take_log();
    run_for(5000);
    EXPECT_TRUE(take_log().empty());
    EXPECT_EQ(director.current_music, 1);
    EXPECT_EQ(playback.music[1].active, 1);
    EXPECT_STREQ(playback.music[1].path, wav.c_str());
}

// With PreventMusicCrossfadeEcho the old track stops before the new one
// opens; its fade-out ends there too, even when the new track then fails.
TEST_F(MusicPairTest, ASwitchThatStopsTheOldTrackFirstEndsItsFadeOutEvenWhenTheNewOneFails)
{
    settings.EnableFades = 1;
    settings.PreventMusicCrossfadeEcho = 1;
    settings.FadeOutMs = 5000;
    ASSERT_EQ(play_music(put_mp3("1_loop.mp3").c_str(), 1), 1);
    fade_out_music();
    run_for(1000);
    ASSERT_EQ(director.music_fade.active, 1);
    // The file does not exist, so the call returns 0, but by then the old track has already been
    // stopped. A failed switch under this setting leaves silence, not the old music.
    EXPECT_EQ(play_music(cue_path("2_missing.mp3").c_str(), 1), 0);
    EXPECT_EQ(director.music_fade.active, 0);
    EXPECT_EQ(playback.music[0].active, 0);
    take_log();
    // Runs past the 4000 ms that were left, so a fade still pending would log its completion here.
    run_for(5000);
    EXPECT_EQ(take_log(), Lines{});
}

TEST_F(MusicPairTest, AMusicLoopWaitsOutFailedStatusQueriesAndIsReleasedWhenItCannotRestart)
{
    const std::string a = put_mp3("1_loop.mp3");
    ASSERT_EQ(play_music(a.c_str(), 1), 1);
    // A music loop is restarted by the upkeep once a status query shows that the track has ended.
    // While the queries fail, the end goes unseen, so the channel stays active and no seek is
    // sent.
    fail(SimFault::mci_status);
    run_for(1000);  // the 0.25 s track ended long ago, but nobody could tell
    EXPECT_EQ(playback.music[0].active, 1);
    EXPECT_TRUE(take_commands("seek").empty());

    sim_heal();
    fail(SimFault::mci_play);
    take_log();
    // The status query works again, so this one pass sees the end and tries to restart. The
    // failing play is logged once and the channel is released instead of being tried again in each
    // pass.
    pass();
    const Lines log = take_log();
    ASSERT_EQ(log.size(), 1u);
    // rfind with position 0 tests for a prefix, which leaves the error code that follows open.
    EXPECT_EQ(log[0].rfind("MCI ERROR MUSIC LOOP code=", 0), 0u) << log[0];
    EXPECT_EQ(playback.music[0].active, 0);
    EXPECT_STREQ(playback.music[0].path, "");
}

// One way to be in the middle of a fade when the volume command fails. The name becomes part of
// the test's name, so it must consist of letters and digits.
struct FadeFailureCase {
    const char* name;
    FadeMode mode;
    int music_left;  // the channel still playing afterwards, or -1
    // Says something just for kFadeOut rows; the other modes leave it at 0.
    int fading = 0;  // the channel of the track that fades out
};

class FadeFailureTest : public MusicPairTest, public ::testing::WithParamInterface<FadeFailureCase> {};

TEST_P(FadeFailureTest, AVolumeCommandFailingDuringAFadeGivesTheFadeUpInThatPass)
{
    const FadeFailureCase& c = GetParam();
    enable_fades();
    ASSERT_EQ(play_music(put_mp3("1_loop.mp3").c_str(), 1), 1);
    if (c.mode != kFadeIn) {
        run_for(600);  // the fade-in is over
        // The second track is needed for two reasons: it starts the crossfade itself, or it moves
        // the music to channel 1 so that the fade-out happens there.
        if (c.mode == kFadeCross || c.fading == 1) {
            ASSERT_EQ(play_music(put_mp3("2_loop.mp3").c_str(), 1), 1);
        }
        if (c.mode == kFadeOut) {
            if (c.fading == 1) run_for(1000);  // the crossfade is over
            ASSERT_EQ(director.current_music, c.fading);
            fade_out_music();
        }
    }
    // Guards the setup: had the fade ended early or taken another form, the failure below would
    // test the wrong thing.
    ASSERT_EQ(director.music_fade.mode, c.mode);
    run_for(100);
    fail(SimFault::setaudio);
    take_log();
    pass();
    const Lines log = take_log();
    // One line even for a crossfade, where two channels have volumes to set: the first failure
    // ends the fade.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].rfind("MCI VOLUME UNSUPPORTED, fades disabled: ", 0), 0u) << log[0];
    EXPECT_EQ(director.music_fade.active, 0);
    EXPECT_EQ(director.music_fade.mode, kFadeNone);
    // Giving up finishes the fade's purpose without the volume steps: a fade-in or crossfade keeps
    // the new track, while a fade-out stops the music.
    EXPECT_EQ(director.current_music, c.music_left);
    for (int i = 0; i < 2; ++i) EXPECT_EQ(playback.music[i].active, i == c.music_left ? 1 : 0) << i;
}

// The last row repeats the fade-out on channel 1, so that stopping a fixed channel 0 would not
// pass.
INSTANTIATE_TEST_SUITE_P(Modes, FadeFailureTest,
                         ::testing::Values(FadeFailureCase{"FadeIn", kFadeIn, 0},
                                           FadeFailureCase{"Crossfade", kFadeCross, 1},
                                           FadeFailureCase{"FadeOut", kFadeOut, -1},
                                           FadeFailureCase{"FadeOutOnChannel1", kFadeOut, -1, 1}),
                         [](const ::testing::TestParamInfo<FadeFailureCase>& param) { return param.param.name; });

TEST_F(MusicPairTest, StopAllDuringACrossfadeLeavesEverythingSilentAndEmpty)
{
    enable_fades();
    ASSERT_EQ(play_music(put_mp3("1_loop.mp3").c_str(), 1), 1);
    run_for(600);
    ASSERT_EQ(play_music(put_mp3("2_loop.mp3").c_str(), 1), 1);
    ASSERT_EQ(play_file(&playback.events[0], put_wav("busy.wav", 5000).c_str(), 0, 1000, -1), 1);
    // Event voice 0 is busy, so this cue is queued and gives stop-all a waiting entry to forget.
    ASSERT_EQ(play_event_voice(put_wav("5.wav", 200).c_str(), 1000, ""), 1);
    ASSERT_EQ(play_file(&playback.preview, put_mp3("1_.mp3").c_str(), 0, 1000, -1), 1);
    director.preview_on = 1;
    run_for(300);
    ASSERT_EQ(director.music_fade.mode, kFadeCross);
    take_log();

    stop_all_audio();
    EXPECT_TRUE(take_log().empty());
    EXPECT_EQ(director.music_fade.active, 0);
    EXPECT_EQ(director.music_fade.mode, kFadeNone);
    EXPECT_EQ(director.current_music, -1);
    EXPECT_EQ(director.narration_queue.count, 0);
    EXPECT_EQ(director.narration_queue.head, 0u);
    EXPECT_EQ(director.narration_queue.tail, 0u);
    EXPECT_EQ(director.preview_on, 0);
    EXPECT_EQ(sim.accounting.open_mci_aliases, 0);
    EXPECT_EQ(sim.accounting.open_wave_devices, 0);
    EXPECT_EQ(sim.accounting.live_allocations, 0);
    take_commands();
    // A fade that survived the stop would send its next volume steps in these passes.
    run_for(500);
    EXPECT_TRUE(take_commands("setaudio").empty());
}

}  // namespace
