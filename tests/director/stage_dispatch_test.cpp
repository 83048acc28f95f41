// One dispatch attempt driven directly, for what a mission's flow cannot set
// up: a stage's cue already sounding on another channel, formats that fail
// one by one, and the retry record after each attempt.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "director/stage_dispatch.h"
#include "director/upkeep.h"
#include "director_fixture.h"
#include "platform/platform.h"
#include "playback/audio_channel.h"
#include "playback/play_file.h"
#include "playback/playback_state.h"
#include "runtime/settings.h"
#include "tracking/mission_tracker.h"

namespace {

using Lines = std::vector<std::string>;

// Runs single calls of dispatch_stage or play_stage_cue against files, markers and open faults set
// up beforehand, then checks the outcome, the log and the channel state. The log is drained by
// each read, so a test empties it after its setup and then sees only the lines of the call under
// test. director_lines drains the same log as take_log: whichever is called first takes the lines,
// including those it filters out.
class StageDispatchTest : public DirectorTest {
protected:
    // The lines of the log since the last call that begin with none of the
    // playback engine's own prefixes.
    std::vector<std::string> director_lines()
    {
        std::vector<std::string> out;
        // Prefixes count only at the start of a line, so "PLAY WAV ONCE: " passes although it
        // contains "WAV".
        for (const std::string& line : take_log())
            if (line.rfind("MCI ", 0) != 0 && line.rfind("OPEN FAILURE", 0) != 0 && line.rfind("WAV:", 0) != 0)
                out.push_back(line);
        return out;
    }
};

TEST_F(StageDispatchTest, AVoiceAlreadyPlayingElsewhereServesTheStageInBothModes)
{
    struct Case {
        std::int32_t queue;
        const char* line;
    };
    const std::string voice = put_mp3("5_voice.mp3");
    // The voice goes on the sfx channel, which a stage's voice would not use, so only a search
    // across channels can find it.
    ASSERT_EQ(play_file(&playback.sfx, voice.c_str(), 1, 1000, -1), 1);
    for (const Case c : {Case{0, "DUPLICATE CHANNEL SKIPPED: "}, Case{1, "EVENT ALREADY ACTIVE (no echo): "}}) {
        settings.QueueNarration = c.queue;
        take_log();
        // Dropping the earlier commands makes the empty check below prove that the dispatch
        // neither reopened the file nor touched the channel playing it. That also leaves the voice
        // sounding for the second round.
        take_commands();
        EXPECT_EQ(dispatch_stage(5, "", 0), StageOutcome::served) << c.queue;
        EXPECT_EQ(take_log(), Lines{c.line + voice}) << c.queue;
        EXPECT_TRUE(take_commands().empty()) << c.queue;
    }
}

TEST_F(StageDispatchTest, AnAttemptThatFindsNothingSaysSoOnlyTheFirstTime)
{
    // The last argument separates the two calls: with 0 the miss is logged, with 1 the same
    // outcome comes back silently.
    EXPECT_EQ(dispatch_stage(7, "", 0), StageOutcome::no_file);
    EXPECT_EQ(take_log(), Lines{"TRACK NOT YET FOUND: queued bounded retry"});
    EXPECT_EQ(dispatch_stage(7, "", 1), StageOutcome::no_file);
    EXPECT_TRUE(take_log().empty());
}

TEST_F(StageDispatchTest, ACueTriesItsOtherFormatAndThenKeepsPlaying)
{
    put_wav("5_sfx.wav", 2000);
    const std::string mp3 = put_mp3("5_sfx.mp3");
    // A WAV can be opened through waveOut or through MCI, so both routes must fail before the MP3
    // gets its turn.
    fail(SimFault::waveout_open);
    fail(SimFault::mci_open, "5_sfx.wav");
    EXPECT_EQ(play_stage_cue(&playback.sfx, 5, "", "_sfx", 850, 0, "SFX: "), 1);
    EXPECT_EQ(director_lines(), (Lines{"AUDIO: preferred format failed; attempting alternate format",
                                       "PLAY ONCE: " + mp3, "SFX: " + mp3}));
    EXPECT_STREQ(playback.sfx.path, mp3.c_str());

    // The channel holds the other format of the same cue: it goes on.
    take_commands();
    // A result of 1 covers a cue that is already sounding as well as one just started; the empty
    // log and command list tell the two apart.
    EXPECT_EQ(play_stage_cue(&playback.sfx, 5, "", "_sfx", 850, 0, "SFX: "), 1);
    EXPECT_TRUE(take_log().empty());
    EXPECT_TRUE(take_commands().empty());

    // Stage 6 has no such cue in any format, which gives 0 without a line.
    EXPECT_EQ(play_stage_cue(&playback.sfx, 6, "", "_sfx", 850, 0, "SFX: "), 0);
    EXPECT_TRUE(take_log().empty());
}

TEST_F(StageDispatchTest, ACueThatFailsInEveryFormatItHasLeavesTheStageToBeRetried)
{
    // Stage 5 has the cue in both formats, stage 6 as a WAV alone; stage 7
    // a once-ambience in both formats.
    put_wav("5_sfx.wav", 2000);
    put_mp3("5_sfx.mp3");
    put_wav("6_sfx.wav", 2000);
    put_wav("7_amb.wav", 2000);
    put_mp3("7_amb.mp3");
    // The waveOut fault has no file pattern and so covers every WAV here; the two MCI patterns
    // then close the remaining route for WAV and MP3 alike.
    fail(SimFault::waveout_open);
    fail(SimFault::mci_open, "*_sfx.*");
    fail(SimFault::mci_open, "*_amb.*");
    for (std::int32_t stage : {5, 6, 7}) {
        SCOPED_TRACE(stage);
        // not_started differs from no_file: files for the stage exist, but none of them could be
        // played.
        EXPECT_EQ(dispatch_stage(stage, "", 0), StageOutcome::not_started);
        const Lines lines = director_lines();
        ASSERT_FALSE(lines.empty());
        // Only the last line is compared, because the lines before it may differ with the formats
        // each stage has.
        EXPECT_EQ(lines.back(), "STAGE: assets found but playback did not start; will retry");
        EXPECT_EQ(playback.sfx.active, 0);
        EXPECT_EQ(playback.ambience.active, 0);
    }
}

TEST_F(StageDispatchTest, AVoiceStopEndsTheStagesVoiceWithOrWithoutTheQueue)
{
    // Without the queue a stage's voice plays on the voice channel, with it
    // on an event voice; the marker ends it either way.
    put_wav("5_voice.wav", 10000);
    const std::string marker = put_marker("6_voice_stop");
    for (std::int32_t queue : {0, 1}) {
        SCOPED_TRACE(queue);
        settings.QueueNarration = queue;
        // The marker of the previous round ended the voice, so each round has to start it anew
        // under its own queue setting.
        ASSERT_EQ(dispatch_stage(5, "", 0), StageOutcome::served);
        take_log();
        EXPECT_EQ(dispatch_stage(6, "", 0), StageOutcome::served);
        EXPECT_EQ(director_lines(), Lines{"VOICE STOP: " + marker});
        EXPECT_EQ(playback.voice.active, 0);
        // Both possible homes of the voice are checked in each round, so a voice left on the other
        // one would also be caught.
        for (const AudioChannel& channel : playback.events) EXPECT_EQ(channel.active, 0);
    }
}

TEST_F(StageDispatchTest, AnAmbienceOrEffectStopEndsItsChannel)
{
    put_wav("5_amb_loop.wav", 10000);
    put_wav("5_sfx.wav", 10000);
    const std::string amb_stop = put_marker("6_amb_stop");
    const std::string sfx_stop = put_marker("7_sfx_stop");
    ASSERT_EQ(dispatch_stage(5, "", 0), StageOutcome::served);
    ASSERT_EQ(playback.ambience.active, 1);
    ASSERT_EQ(playback.sfx.active, 1);
    take_log();
    EXPECT_EQ(dispatch_stage(6, "", 0), StageOutcome::served);
    EXPECT_EQ(director_lines(), Lines{"AMBIENCE STOP: " + amb_stop});
    EXPECT_EQ(playback.ambience.active, 0);
    // The effect outlives the ambience marker: each stop reaches its own channel only, and stage 7
    // still has something to end.
    EXPECT_EQ(playback.sfx.active, 1);
    EXPECT_EQ(dispatch_stage(7, "", 0), StageOutcome::served);
    EXPECT_EQ(director_lines(), Lines{"SFX STOP: " + sfx_stop});
    EXPECT_EQ(playback.sfx.active, 0);
}

TEST_F(StageDispatchTest, OnceAmbienceSwitchesFormatAndSkipsDuplicatesWithoutALine)
{
    put_wav("5_amb.wav", 2000);
    const std::string mp3 = put_mp3("5_amb.mp3");
    // This loop file competes with the once-ambience of the same stage. The expected log has no
    // line for it, so the once file wins even when it needs its second format.
    put_wav("5_amb_loop.wav", 2000);
    fail(SimFault::waveout_open);
    fail(SimFault::mci_open, "5_amb.wav");
    EXPECT_EQ(dispatch_stage(5, "", 0), StageOutcome::served);
    // Unlike play_stage_cue, this path does not announce the change of format; only the MP3 path
    // in both lines shows it.
    EXPECT_EQ(director_lines(), (Lines{"PLAY ONCE: " + mp3, "AMBIENCE ONCE: " + mp3}));

    const std::string elsewhere = put_mp3("6_amb.mp3");
    ASSERT_EQ(play_file(&playback.voice, elsewhere.c_str(), 1, 1000, -1), 1);
    take_log();
    EXPECT_EQ(dispatch_stage(6, "", 0), StageOutcome::served);
    EXPECT_TRUE(take_log().empty());
    // The duplicate on the voice channel serves stage 6, and the ambience channel keeps the file
    // stage 5 gave it.
    EXPECT_STREQ(playback.ambience.path, mp3.c_str());
}

TEST_F(StageDispatchTest, AStageWhoseOnlyCueIsAOnceAmbienceIsServed)
{
    const std::string amb = put_wav("5_amb.wav", 2000);
    EXPECT_EQ(dispatch_stage(5, "", 0), StageOutcome::served);
    EXPECT_EQ(director_lines(), (Lines{"PLAY WAV ONCE: " + amb, "AMBIENCE ONCE: " + amb}));
    // Asked again while it plays, it still serves the stage and is not
    // started again.
    take_commands();
    EXPECT_EQ(dispatch_stage(5, "", 0), StageOutcome::served);
    EXPECT_EQ(director_lines(), Lines{});
    EXPECT_EQ(playback.ambience.active, 1);
}

TEST_F(StageDispatchTest, WithoutTheQueueAFailedOneShotIsOfferedInItsOtherFormat)
{
    settings.QueueNarration = 0;
    put_wav("5.wav", 2000);
    const std::string mp3 = put_mp3("5.mp3");
    fail(SimFault::waveout_open);
    fail(SimFault::mci_open, "5.wav");
    EXPECT_EQ(dispatch_stage(5, "", 0), StageOutcome::served);
    // The one-shot line names the file that really started, and here too no line announces the
    // switch to the other format.
    EXPECT_EQ(director_lines(), (Lines{"PLAY ONCE: " + mp3, "OBJECTIVE ONE SHOT: " + mp3}));
}

}  // namespace
