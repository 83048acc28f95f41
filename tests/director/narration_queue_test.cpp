// The event voices and the narration queue driven directly: the order in
// which waiting cues start, the ring's limits, the duplicate rules and the
// mode without a queue.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "director/director_state.h"
#include "director/narration_queue.h"
#include "director/upkeep.h"
#include "director_fixture.h"
#include "playback/audio_channel.h"
#include "playback/channel_stop.h"
#include "playback/play_file.h"
#include "playback/playback_state.h"
#include "runtime/settings.h"

namespace {

using Lines = std::vector<std::string>;

// The tests keep event voice 0 busy, hand cues to play_event_voice and then free the voice, so
// that the next pass drains the queue. A return value of 1 means accepted, which covers started,
// queued, already waiting and already playing; 0 means the cue was dropped. The log tells these
// outcomes apart.
class NarrationQueueTest : public DirectorTest {
protected:
    // Event voice 0 busy with a long line, and the log read past its start.
    void occupy_event_voice()
    {
        ASSERT_EQ(play_file(&playback.events[0], put_wav("busy.wav", 10000).c_str(), 0, 1000, -1), 1);
        take_log();
    }
};

TEST_F(NarrationQueueTest, IdleVoiceStartsAtOnceAndOnlyPlayFileLogs)
{
    const std::string a = put_wav("5.wav", 200);
    EXPECT_EQ(play_event_voice(a.c_str(), 1000, ""), 1);
    // A direct start adds no line of its own while the queue is in use; a cue that came through
    // the queue is followed by a second one.
    EXPECT_EQ(take_log(), Lines{"PLAY WAV ONCE: " + a});
    EXPECT_STREQ(playback.events[0].path, a.c_str());
    EXPECT_EQ(director.narration_queue.count, 0);
}

TEST_F(NarrationQueueTest, WaitingCuesStartOldestFirstInThePassThatFindsTheVoiceFree)
{
    const std::string a = put_wav("5.wav", 200);
    const std::string b = put_wav("6.wav", 200);
    const std::string c = put_wav("7.wav", 200);
    occupy_event_voice();
    EXPECT_EQ(play_event_voice(a.c_str(), 1000, ""), 1);
    EXPECT_EQ(play_event_voice(b.c_str(), 1000, ""), 1);
    EXPECT_EQ(take_log(),
              (Lines{"OBJECTIVE QUEUED (avoid dialogue echo): " + a, "OBJECTIVE QUEUED (avoid dialogue echo): " + b}));

    // The voice falls idle between its end and the drain: a new cue arriving
    // then still goes behind the waiting ones.
    stop_channel(&playback.events[0]);
    // Starting this cue at once would put it ahead of two older ones, so waiting entries count as
    // well as a busy voice.
    EXPECT_EQ(play_event_voice(c.c_str(), 1000, ""), 1);
    EXPECT_EQ(take_log(), Lines{"OBJECTIVE QUEUED (avoid dialogue echo): " + c});
    EXPECT_EQ(playback.events[0].active, 0);

    // This pass starts the oldest cue and then sleeps PollMs, so the 200 ms line ends within the
    // run_for(200) that follows, and the pass that finds it over starts the next.
    pass();
    EXPECT_EQ(take_log(), (Lines{"PLAY WAV ONCE: " + a, "OBJECTIVE QUEUE PLAY: " + a}));
    run_for(200);
    EXPECT_EQ(take_log(), (Lines{"PLAY WAV ONCE: " + b, "OBJECTIVE QUEUE PLAY: " + b}));
    run_for(200);
    EXPECT_EQ(take_log(), (Lines{"PLAY WAV ONCE: " + c, "OBJECTIVE QUEUE PLAY: " + c}));
    EXPECT_EQ(director.narration_queue.count, 0);
}

TEST_F(NarrationQueueTest, ACueAlreadyWaitingIsNotQueuedTwice)
{
    // Three waiting entries from head 22, so the ring wraps behind them: each
    // one, whatever its place, is found.
    occupy_event_voice();
    // Head and tail may be moved together while the ring is empty. From 22 the three cues take
    // slots 22, 23 and 0 of the 24.
    director.narration_queue.head = director.narration_queue.tail = 22;
    // These files are never written: queuing a cue does not need the file, which is opened when
    // the cue is played.
    for (const char* name : {"5.wav", "6.wav", "7.wav"})
        ASSERT_EQ(play_event_voice(cue_path(name).c_str(), 1000, ""), 1);
    take_log();
    // The same cue in the other format and with a prefix is the same cue.
    for (const char* name : {"5.wav", "6.wav", "7.wav", "5.mp3", "ST73_6.wav", "STD_7.mp3"}) {
        // A cue found waiting returns 1 just like a queued one, so the unchanged count is what
        // shows that nothing was added.
        EXPECT_EQ(play_event_voice(cue_path(name).c_str(), 1000, ""), 1) << name;
        EXPECT_EQ(director.narration_queue.count, 3) << name;
    }
    EXPECT_TRUE(take_log().empty());
}

TEST_F(NarrationQueueTest, AStaleSlotBeyondTheWaitingEntriesIsNoDuplicate)
{
    // A stop-all forgets the waiting entries but leaves their text behind.
    const std::string a = cue_path("5.wav");
    const std::string b = cue_path("6.wav");
    occupy_event_voice();
    for (const std::string& cue : {a, b}) ASSERT_EQ(play_event_voice(cue.c_str(), 1000, ""), 1);
    stop_all_audio();
    // Stop-all silenced the event voice too, and a cue waits only if the voice is busy again.
    occupy_event_voice();

    // Takes slot 0, where 5.wav was. Slot 1 still holds the text of 6.wav, but with a count of 1
    // it lies outside the waiting entries.
    ASSERT_EQ(play_event_voice(cue_path("7.wav").c_str(), 1000, ""), 1);
    // A search over the whole ring instead of the counted entries would find the old text and drop
    // this cue without a word.
    EXPECT_EQ(play_event_voice(b.c_str(), 1000, ""), 1);
    EXPECT_EQ(director.narration_queue.count, 2);
    EXPECT_EQ(take_log(), (Lines{"OBJECTIVE QUEUED (avoid dialogue echo): " + cue_path("7.wav"),
                                 "OBJECTIVE QUEUED (avoid dialogue echo): " + b}));
}

TEST_F(NarrationQueueTest, TheTwentyFifthCueIsRefusedAndTheRingStaysAsItWas)
{
    occupy_event_voice();
    for (int i = 0; i < kNarrationQueueSize; ++i) {
        // The names run from 10.wav to 33.wav, so the later 99.wav is a new cue and cannot be
        // taken for a duplicate.
        const std::string cue = cue_path(std::to_string(10 + i) + ".wav");
        ASSERT_EQ(play_event_voice(cue.c_str(), 1000, ""), 1) << i;
    }
    take_log();
    // After 24 entries the tail has wrapped to 0 and equals the head, exactly as in an empty ring.
    // The count alone tells full from empty.
    EXPECT_EQ(director.narration_queue.tail, 0u);

    const std::string extra = cue_path("99.wav");
    EXPECT_EQ(play_event_voice(extra.c_str(), 1000, ""), 0);
    EXPECT_EQ(take_log(), Lines{"EVENT QUEUE FULL (24), new cue not accepted"});
    EXPECT_EQ(director.narration_queue.count, kNarrationQueueSize);
    EXPECT_EQ(director.narration_queue.head, 0u);
    EXPECT_EQ(director.narration_queue.tail, 0u);
    // A cue that already waits is still accepted as waiting.
    const std::string first = cue_path("10.wav");
    // The search for a waiting duplicate comes before the check for a full ring; the other way
    // round this cue would be refused.
    EXPECT_EQ(play_event_voice(first.c_str(), 1000, ""), 1);
    EXPECT_TRUE(take_log().empty());
}

TEST_F(NarrationQueueTest, ThirtyCuesQueuedAndPlayedOneByOneWrapTheRing)
{
    // Busy for just 100 ms, to make the first cue wait. After that each cue that starts keeps the
    // voice busy for the one queued after it.
    ASSERT_EQ(play_file(&playback.events[0], put_wav("busy.wav", 100).c_str(), 0, 1000, -1), 1);
    for (int i = 0; i < 30; ++i) {
        const std::string cue = put_wav(std::to_string(100 + i) + ".wav", 100);
        ASSERT_EQ(play_event_voice(cue.c_str(), 1000, ""), 1) << i;
        ASSERT_EQ(director.narration_queue.count, 1) << i;
        take_log();
        while (director.narration_queue.count > 0) pass();
        ASSERT_EQ(take_log(), (Lines{"PLAY WAV ONCE: " + cue, "OBJECTIVE QUEUE PLAY: " + cue})) << i;
    }
    // Thirty entries have gone through 24 slots, and 30 - 24 = 6.
    EXPECT_EQ(director.narration_queue.head, 6u);
    EXPECT_EQ(director.narration_queue.tail, 6u);
}

TEST_F(NarrationQueueTest, TheDrainSkipsDuplicatesAndFailuresWithinOnePass)
{
    const std::string missing = cue_path("5.wav");  // never written: cannot start
    const std::string elsewhere = put_wav("6.wav", 200);
    const std::string good = put_wav("7.wav", 200);
    occupy_event_voice();
    // Queued in the order in which the drain meets them: one that cannot start, one that will be
    // playing elsewhere, and one that can be played.
    for (const std::string& cue : {missing, elsewhere, good}) ASSERT_EQ(play_event_voice(cue.c_str(), 1000, ""), 1);
    // While it waits, 6.wav starts on another channel.
    ASSERT_EQ(play_file(&playback.voice, elsewhere.c_str(), 0, 1000, -1), 1);
    take_log();
    take_commands();

    stop_channel(&playback.events[0]);
    // A single pass works through the entries until one starts, so a failed or skipped cue does
    // not cost the next one a pass of silence.
    pass();
    const Lines log = take_log();
    // The lines are counted from the end because the failed start of the missing file may log
    // something of its own first.
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log[log.size() - 3], "OBJECTIVE QUEUE FAILED, next: " + missing);
    EXPECT_EQ(log[log.size() - 2], "PLAY WAV ONCE: " + good);
    EXPECT_EQ(log[log.size() - 1], "OBJECTIVE QUEUE PLAY: " + good);
    // The cue playing on the voice channel is dropped silently, with neither a failure nor a play
    // line.
    for (const std::string& line : log) EXPECT_EQ(line.find("6.wav"), std::string::npos) << line;
    EXPECT_EQ(director.narration_queue.count, 0);

    // A drain whose last waiting cue fails ends with it, the queue empty.
    stop_channel(&playback.events[0]);
    occupy_event_voice();
    ASSERT_EQ(play_event_voice(missing.c_str(), 1000, ""), 1);
    stop_channel(&playback.events[0]);
    take_log();
    pass();
    int queue_lines = 0;
    // Adds 1 for each line that begins with this text. The prefix would also match the line
    // written when a cue is queued, which is why the log is emptied before the pass.
    for (const std::string& line : take_log()) queue_lines += line.rfind("OBJECTIVE QUEUE", 0) == 0;
    EXPECT_EQ(queue_lines, 1);
    EXPECT_EQ(director.narration_queue.count, 0);
}

TEST_F(NarrationQueueTest, TheDrainPlaysTheAlternateButNamesThePrimary)
{
    const std::string primary = cue_path("5.wav");  // missing
    const std::string alternate = put_mp3("5.mp3");
    occupy_event_voice();
    // The alternate waits in the queue with its primary, since whether the primary can start is
    // not known until the drain.
    ASSERT_EQ(play_event_voice(primary.c_str(), 1000, alternate.c_str()), 1);
    take_log();
    stop_channel(&playback.events[0]);
    pass();
    const Lines log = take_log();
    ASSERT_FALSE(log.empty());
    // The log keeps to the cue's primary name, whereas the channel's path shows the file that is
    // really playing.
    EXPECT_EQ(log.back(), "OBJECTIVE QUEUE PLAY: " + primary);
    EXPECT_STREQ(playback.events[0].path, alternate.c_str());
}

TEST_F(NarrationQueueTest, DirectStartFallsBackToTheAlternate)
{
    const std::string primary = cue_path("5.wav");  // missing
    const std::string alternate = put_mp3("5.mp3");
    EXPECT_EQ(play_event_voice(primary.c_str(), 1000, alternate.c_str()), 1);
    EXPECT_STREQ(playback.events[0].path, alternate.c_str());
    // Needed for the next call: 5.mp3 counts as the same cue as 5.wav, so while it plays the
    // request would be answered with 1 as already active.
    stop_channel(&playback.events[0]);
    EXPECT_EQ(play_event_voice(primary.c_str(), 1000, ""), 0);
    EXPECT_EQ(director.narration_queue.count, 0);
}

TEST_F(NarrationQueueTest, AnAlreadyPlayingCueIsNotEchoed)
{
    const std::string a = put_wav("5.wav", 1000);
    ASSERT_EQ(play_file(&playback.sfx, a.c_str(), 0, 1000, -1), 1);
    take_log();
    // The check for a cue already playing applies with the queue and without it, and it looks at
    // other channels too, here the effects channel.
    for (int queue : {1, 0}) {
        settings.QueueNarration = queue;
        EXPECT_EQ(play_event_voice(cue_path("ST73_5.mp3").c_str(), 1000, ""), 1);
        EXPECT_EQ(take_log(), Lines{"EVENT ALREADY ACTIVE (no echo): " + cue_path("ST73_5.mp3")});
        EXPECT_EQ(playback.events[0].active, 0);
    }
}

TEST_F(NarrationQueueTest, WithoutDuplicateGuardOnlyTheWaitingComparisonRemains)
{
    settings.PreventDuplicatePlayback = 0;
    const std::string a = put_wav("5.wav", 200);
    const std::string b = put_wav("6.wav", 200);
    ASSERT_EQ(play_file(&playback.sfx, a.c_str(), 0, 1000, -1), 1);
    occupy_event_voice();
    // 5.wav is playing on the effects channel, but with the guard off that is not compared, so it
    // is queued. The second request for it below is still caught, because it is already waiting.
    EXPECT_EQ(play_event_voice(a.c_str(), 1000, ""), 1);
    EXPECT_EQ(play_event_voice(b.c_str(), 1000, ""), 1);
    EXPECT_EQ(play_event_voice(a.c_str(), 1000, ""), 1);
    EXPECT_EQ(director.narration_queue.count, 2);
    EXPECT_EQ(take_log(),
              (Lines{"OBJECTIVE QUEUED (avoid dialogue echo): " + a, "OBJECTIVE QUEUED (avoid dialogue echo): " + b}));
    // 5.wav still plays on the effects channel, yet the drain starts it.
    stop_channel(&playback.events[0]);
    pass();
    EXPECT_EQ(take_log(), (Lines{"PLAY WAV ONCE: " + a, "OBJECTIVE QUEUE PLAY: " + a}));
}

TEST_F(NarrationQueueTest, WithoutTheQueueCuesTakeTheFirstIdleEventVoice)
{
    settings.QueueNarration = 0;
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(play_file(&playback.events[i], put_wav("busy" + std::to_string(i) + ".wav", 10000).c_str(), 0, 1000,
                            -1),
                  1);
    take_log();
    const std::string a = put_wav("5.wav", 200);
    EXPECT_EQ(play_event_voice(a.c_str(), 1000, ""), 1);
    // Without the queue a started cue does get a second line, unlike a direct start with the queue
    // on.
    EXPECT_EQ(take_log(), (Lines{"PLAY WAV ONCE: " + a, "OBJECTIVE ONE SHOT: " + a}));
    EXPECT_STREQ(playback.events[2].path, a.c_str());

    // Voice 2 still plays 5.wav, as no virtual time has passed, so filling voices 3 to 7 makes all
    // eight busy.
    for (int i = 3; i < 8; ++i)
        ASSERT_EQ(play_file(&playback.events[i], put_wav("busy" + std::to_string(i) + ".wav", 10000).c_str(), 0, 1000,
                            -1),
                  1);
    take_log();
    const std::string b = put_wav("6.wav", 200);
    // With no idle voice the cue is refused and lost; this mode never falls back to the queue.
    EXPECT_EQ(play_event_voice(b.c_str(), 1000, ""), 0);
    EXPECT_EQ(take_log(), Lines{"EVENT VOICES BUSY (8): " + b});
    EXPECT_EQ(director.narration_queue.count, 0);

    // A cue that fails is not retried with its alternate in this mode.
    stop_channel(&playback.events[7]);
    const std::string missing = cue_path("7.wav");
    // The alternate 6.wav exists and voice 7 is free, so the 0 comes from the missing primary
    // alone.
    EXPECT_EQ(play_event_voice(missing.c_str(), 1000, b.c_str()), 0);
    EXPECT_EQ(playback.events[7].active, 0);
}

}  // namespace
