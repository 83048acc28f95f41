// The tracker driven pass by pass against the sim, for what a log trace
// cannot show: when all audio was stopped, how many dispatch attempts a stage
// got, and what a mission reset leaves behind.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/sim/sim_world.h"
#include "runtime/process_paths.h"
#include "runtime/settings.h"
#include "runtime/text.h"
#include "support/sim_fixture.h"
#include "tracking/mission_tracker.h"
#include "tracking/tracking_state.h"
#include "worker/worker.h"

namespace {

// Counts the places where `line` occurs, which need not be whole lines: a prefix such as
// "OBJECTIVE EVENT" finds each event whatever its stage.
int count_lines(const std::string& text, const std::string& line)
{
    int count = 0;
    for (std::size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++count;
    return count;
}

// Drives the tracker without the main loop or a worker. Tests read `tracking` directly between
// passes, and set by hand what a worker would have reported.
class TrackerTest : public SimTest {
protected:
    void SetUp() override
    {
        SimTest::SetUp();
        build_process_paths();
        sim_set_code_text(static_cast<std::uint32_t>(settings.CodeGlobal), "SD/AB12x");
    }

    // One pass: the tracking step and its decision carried out as the main
    // loop does, then the loop's sleep. 1 when the step stopped all audio.
    int pass(std::int32_t mission, std::int32_t objective)
    {
        // The step sees the time before the sleep. After `pass` returns, the clock is already one
        // PollMs further on, which the tick checks below have to allow for.
        last = track_and_dispatch(mission, objective);
        os_sleep(static_cast<std::uint32_t>(settings.PollMs));
        return last.stop_all;
    }

    // Passes covering `ms` of virtual time; how many of them stopped all audio.
    int run(std::int32_t mission, std::int32_t objective, std::uint32_t ms)
    {
        int stops = 0;
        // Rounds up to whole passes. With PollMs at 50, `run(..., 300)` makes 6 passes at 0 to 250
        // ms and leaves the clock at 300, so a limit of exactly `ms` is first met by the pass that
        // follows.
        for (std::uint32_t t = 0; t < ms; t += static_cast<std::uint32_t>(settings.PollMs))
            stops += pass(mission, objective);
        return stops;
    }

    TrackerDecision last{};  // the decision of the latest pass
};

TEST_F(TrackerTest, OnlyALowerStageThatHoldsStopsTheAudio)
{
    EXPECT_EQ(run(1, 1, 300), 0);  // first objective 1: no offset, stage 1
    ASSERT_EQ(tracking.tracker.current_stage, 1);

    EXPECT_EQ(run(1, 3, 100), 0) << "a higher stage lets earlier cues play on";
    EXPECT_EQ(tracking.tracker.current_stage, 3);

    // Four passes see stage 2, the last 150 ms after the first, which is short of the 450 ms a
    // lower stage must hold. The return to 3 then clears the waiting rollback, so the next one is
    // timed from its own start.
    EXPECT_EQ(run(1, 2, 200), 0) << "a brief rollback";
    EXPECT_EQ(run(1, 3, 100), 0);
    EXPECT_EQ(tracking.tracker.current_stage, 3);
    EXPECT_EQ(tracking.tracker.rollback_stage, -1);

    // Held: nothing for 400 ms, then the stop and the stage in the pass 450 ms
    // after the lower stage was first seen.
    EXPECT_EQ(run(1, 2, 450), 0);
    EXPECT_EQ(tracking.tracker.current_stage, 3);
    EXPECT_EQ(tracking.tracker.rollback_stage, 2);
    EXPECT_EQ(pass(1, 2), 1);
    EXPECT_EQ(tracking.tracker.current_stage, 2);
    // The stage is dispatched in the very pass that stops the old audio.
    EXPECT_EQ(tracking.retry.attempts, 1);

    EXPECT_EQ(run(1, 2, 500), 0) << "the stage taken stays without further stops";
    EXPECT_EQ(run(1, 5, 100), 0);
    EXPECT_EQ(tracking.tracker.current_stage, 5);
    // Stages 1, 3, 2 and 5. The brief rollback and the return from it log nothing.
    EXPECT_EQ(count_lines(log_text(), "OBJECTIVE EVENT"), 4);
}

TEST_F(TrackerTest, WithoutTheDebounceALowerStageStopsAtOnce)
{
    settings.DebounceObjectiveRollback = 0;
    run(1, 1, 300);
    run(1, 3, 100);
    // With the debounce off, a single pass is enough. The rise back to 3 is still no reason to
    // stop.
    EXPECT_EQ(pass(1, 2), 1);
    EXPECT_EQ(tracking.tracker.current_stage, 2);
    EXPECT_EQ(pass(1, 3), 0);
    EXPECT_EQ(tracking.tracker.current_stage, 3);
}

TEST_F(TrackerTest, CodeSwitchStopsAtOnceAndAgainWhenTheNewCodeTakesItsStage)
{
    // A first objective of 2 means the mission was already under way, so the offset applies: 2 + 1
    // = stage 3.
    EXPECT_EQ(run(1, 2, 300), 0);  // joined late: offset 1, stage 3
    ASSERT_EQ(tracking.tracker.current_stage, 3);
    ASSERT_STREQ(tracking.tracker.settled_code, "AB12x");

    sim_set_code_text(static_cast<std::uint32_t>(settings.CodeGlobal), "SD/CD34y");
    // The switching pass stops the audio and drops the stage and the offset, but leaves
    // `stage_active` and the old `stage_code` in place until the new code has settled.
    EXPECT_EQ(pass(1, 0), 1);
    EXPECT_EQ(tracking.tracker.current_stage, -1);
    EXPECT_EQ(tracking.tracker.offset_decided, 0);
    EXPECT_EQ(tracking.tracker.first_objective, 0) << "the objective of the switching pass";
    EXPECT_EQ(tracking.tracker.zero_objective_seen, 1);
    EXPECT_EQ(tracking.retry.next_attempt_tick, 0u);
    EXPECT_EQ(tracking.tracker.stage_active, 1);
    EXPECT_STREQ(tracking.tracker.stage_code, "AB12x");
    EXPECT_STREQ(tracking.tracker.pending_code, "CD34y");

    // Passes 50 to 200 ms after the switch. The new code settles in the next one, at 250 ms, which
    // brings the second stop.
    EXPECT_EQ(run(1, 0, 200), 0);
    EXPECT_STREQ(tracking.tracker.settled_code, "AB12x") << "the lookup keeps the old code while the new one settles";

    EXPECT_EQ(pass(1, 0), 1);
    EXPECT_EQ(last.dispatch, 1) << "the new code's stage is dispatched in the pass that stops the old one";
    EXPECT_EQ(last.stage, 1);
    // `attempt` counts from 0, while `retry.attempts` is the number made so far, so the first
    // dispatch shows 0 here and 1 there.
    EXPECT_EQ(last.attempt, 0);
    EXPECT_STREQ(last.settled_code, "CD34y") << "the dispatch searches under the new code";
    EXPECT_STREQ(tracking.tracker.settled_code, "CD34y");
    EXPECT_STREQ(tracking.tracker.stage_code, "CD34y");
    EXPECT_EQ(tracking.tracker.current_stage, 1) << "objective 0 seen at the switch: zero-based again";
    EXPECT_EQ(tracking.retry.attempts, 1);
    EXPECT_EQ(count_lines(log_text(), "MISSION CODE SWITCH: CD34y"), 1);
}

TEST_F(TrackerTest, TheFlagAwayWithinTheGraceTimeStopsNothing)
{
    run(1, 1, 300);
    EXPECT_EQ(run(0, 1, 5000), 0);  // the last pass 4950 ms in
    // A non-zero `mission_end_tick` means the grace time is running; the flag's return sets it
    // back to 0.
    EXPECT_NE(tracking.tracker.mission_end_tick, 0u);
    EXPECT_EQ(run(1, 1, 1000), 0);
    EXPECT_EQ(tracking.tracker.mission_end_tick, 0u);

    // Away again: the grace time starts over and ends with one stop.
    EXPECT_EQ(run(0, 1, 5000), 0);
    // This pass is 5000 ms after the flag was first seen away. Had the earlier absence counted
    // towards it, the stop would have come within the run above.
    EXPECT_EQ(pass(0, 1), 1);
    EXPECT_EQ(run(0, 1, 1000), 0);
    const std::string log = log_text();
    // The return within the grace time took up the old stage without a new event.
    EXPECT_EQ(count_lines(log, "OBJECTIVE EVENT"), 1);
    EXPECT_EQ(count_lines(log, "MISSION ENDED: ALL AUDIO STOPPED"), 1);
}

TEST_F(TrackerTest, MissionEndResetsAllButTheWarningTickAndTheServedFlag)
{
    settings.ObjectiveOffset = 3;
    // Starts from the configured value, so that the offset of 1 decided below is a visible change
    // and the return to 3 can be told from a field left alone.
    tracking.tracker.stage_offset = 3;
    // 20000 is above 16384, the highest objective, so no stage is taken and nothing counts as the
    // first objective seen.
    run(1, 20000, 300);  // one WAIT line sets invalid_warn_tick
    const std::uint32_t warned = tracking.tracker.invalid_warn_tick;
    ASSERT_NE(warned, 0u);
    run(1, 0, 100);  // zero-based: offset 1
    ASSERT_EQ(tracking.tracker.stage_offset, 1);
    ASSERT_EQ(tracking.tracker.current_stage, 1);
    run(1, 2, 100);
    run(1, 1, 100);  // a rollback waiting
    ASSERT_EQ(tracking.tracker.rollback_stage, 2);
    // Set by hand as if a cue had started, since a flag already at 0 could not show that the reset
    // leaves it alone.
    tracking.retry.cue_started = 1;

    // 101 passes, the last of them at 5000 ms: 50 ms less would stay within the grace time and
    // reset nothing.
    run(0, 1, 5050);
    EXPECT_EQ(count_lines(log_text(), "MISSION ENDED: ALL AUDIO STOPPED"), 1);

    EXPECT_EQ(tracking.tracker.mission_detect_tick, 0u);
    EXPECT_EQ(tracking.tracker.mission_end_tick, 0u);
    EXPECT_EQ(tracking.tracker.first_objective, -1);
    EXPECT_EQ(tracking.tracker.zero_objective_seen, 0);
    EXPECT_STREQ(tracking.tracker.pending_code, "");
    EXPECT_EQ(tracking.tracker.code_change_tick, 0u);
    EXPECT_STREQ(tracking.tracker.settled_code, "");
    // Back to the configured offset, not to 0 and not to the 1 this mission had decided.
    EXPECT_EQ(tracking.tracker.stage_offset, 3);
    EXPECT_EQ(tracking.tracker.offset_decided, 0);
    EXPECT_EQ(tracking.tracker.stage_active, 0);
    EXPECT_EQ(tracking.tracker.current_stage, -1);
    EXPECT_STREQ(tracking.tracker.stage_code, "");
    EXPECT_EQ(tracking.tracker.rollback_stage, -1);
    EXPECT_EQ(tracking.tracker.rollback_tick, 0u);
    // Kept, so that the limit on how often the warning is logged carries over into the next
    // mission.
    EXPECT_EQ(tracking.tracker.invalid_warn_tick, warned);
    EXPECT_EQ(tracking.retry.attempts, 0);
    EXPECT_EQ(tracking.retry.next_attempt_tick, 0u);
    EXPECT_EQ(tracking.retry.stage_start_tick, 0u);
    EXPECT_EQ(tracking.retry.cue_started, 1);
}

TEST_F(TrackerTest, AMissionWithoutAStageIsForgottenSilently)
{
    EXPECT_EQ(run(1, 20000, 1000), 0);
    ASSERT_NE(tracking.tracker.mission_detect_tick, 0u);
    // The grace time protects a stage. With none taken, a single pass without the flag forgets the
    // mission, and no end is logged.
    EXPECT_EQ(pass(0, 20000), 0);
    EXPECT_EQ(tracking.tracker.mission_detect_tick, 0u);
    EXPECT_STREQ(tracking.tracker.settled_code, "");
    EXPECT_EQ(count_lines(log_text(), "MISSION ENDED"), 0);
    run(1, 20000, 100);
    // The mission was forgotten, so the same flag coming back is detected as a new one.
    EXPECT_EQ(count_lines(log_text(), "MISSION DETECTED"), 2);
}

TEST_F(TrackerTest, TheCodeCandidateFollowsTheCodeSetting)
{
    struct Case {
        const char* code;
        const char* fallback;
        const char* game_text;  // what the game holds at the code slot
        int tracked;
        const char* stage_code;
    };
    // Only "AUTO" in capitals reads the game's code. A missing or refused one, such as "ABCDE",
    // gives way to FallbackCode, which needs exactly five letters or digits. Any other setting is
    // taken as it stands, unchecked: "auto", a code of seven characters, even an empty one.
    const Case cases[] = {
        {"AUTO", "KAVRI", "SD/AB12x", 1, "AB12x"},
        {"AUTO", "KAVRI", "", 1, "KAVRI"},
        {"AUTO", "Kav01", "SD/ABCDE", 1, "Kav01"},
        {"AUTO", "KAV", "", 0, nullptr},
        {"AUTO", "KAVRI1", "", 0, nullptr},
        {"AUTO", "KAV-I", "", 0, nullptr},
        // The first and last of each range, then each range's neighbours.
        {"AUTO", "AZaz0", "", 1, "AZaz0"},
        {"AUTO", "9AAAz", "", 1, "9AAAz"},
        {"AUTO", "AAAA@", "", 0, nullptr},
        {"AUTO", "AAAA[", "", 0, nullptr},
        {"AUTO", "AAAA`", "", 0, nullptr},
        {"AUTO", "AAAA{", "", 0, nullptr},
        {"AUTO", "AAAA/", "", 0, nullptr},
        {"AUTO", "AAAA:", "", 0, nullptr},
        {"AUTO", "", "", 0, nullptr},
        {"auto", "KAVRI", "SD/AB12x", 1, "auto"},
        {"MyCode7", "KAVRI", "SD/AB12x", 1, "MyCode7"},
        {"", "KAVRI", "SD/AB12x", 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("Code=") + c.code + " FallbackCode=" + c.fallback + " game=" + c.game_text);
        tracking = TrackingState{};
        copy_text(settings.Code, sizeof settings.Code, c.code);
        copy_text(settings.FallbackCode, sizeof settings.FallbackCode, c.fallback);
        sim_set_code_text(static_cast<std::uint32_t>(settings.CodeGlobal), c.game_text);
        run(1, 1, 4000);
        EXPECT_EQ(tracking.tracker.stage_active, c.tracked);
        if (c.tracked) {
            EXPECT_STREQ(tracking.tracker.stage_code, c.stage_code);
            EXPECT_STREQ(tracking.tracker.settled_code, c.stage_code);
        } else {
            // Without a usable candidate nothing is left waiting to settle.
            EXPECT_STREQ(tracking.tracker.pending_code, "");
        }
        // 6000 ms outlasts the 5000 ms grace time, so the mission has ended before the next row
        // begins.
        run(0, 1, 6000);
    }
}

TEST_F(TrackerTest, AMissionOffsetsEntryFrom0To5DecidesTheOffset)
{
    struct Case {
        const char* entry;   // AB12x's line in [MissionOffsets], or none
        std::int32_t stage;  // of objective 2
    };
    // Joined at objective 2, the automatic rules take ObjectiveOffset (1).
    const Case cases[] = {{"", 3}, {"AB12x=-1\n", 3}, {"AB12x=0\n", 2}, {"AB12x=5\n", 7}, {"AB12x=6\n", 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        write_file("KAVRI_SoundTether.ini", std::string("[MissionOffsets]\n") + c.entry);
        tracking = TrackingState{};
        run(1, 2, 1000);
        EXPECT_EQ(tracking.tracker.current_stage, c.stage);
        run(0, 2, 6000);
    }
}

// The first objective seen is any the game can hold, up to 16384; seen for
// a single pass before objective 1 settles, it still says the mission was
// joined later, and the automatic rules take ObjectiveOffset (1).
TEST_F(TrackerTest, TheFirstObjectiveSeenIsAnyInTheGamesRange)
{
    struct Case {
        std::int32_t first;
        std::int32_t stage;  // of objective 1
    };
    // 16384 still counts as seen, so objective 1 becomes stage 2. 16385 and -1 do not, so
    // objective 1 is itself the first seen and gets no offset.
    const Case cases[] = {{16384, 2}, {16385, 1}, {-1, 1}, {1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        tracking = TrackingState{};
        pass(1, c.first);
        run(1, 1, 1000);
        EXPECT_EQ(tracking.tracker.current_stage, c.stage);
        run(0, 1, 6000);
    }
}

// A stage nobody serves gets 1 + RetryWindowMs / RetryIntervalMs attempts, at
// least RetryIntervalMs apart, wherever the tick count wraps.
TEST_F(TrackerTest, AnUnservedStageGetsBoundedRetries)
{
    struct Case {
        std::int32_t window;
        std::int32_t interval;
        std::uint32_t start_tick;
        int attempts;
    };
    // The division drops its remainder: 1 + 18000 / 750 = 25, 1 + 1000 / 100 = 11, and 1 + 500 /
    // 5000 = 1, as the first attempt is made even when the interval exceeds the window. The later
    // rows put the wrap at different points among the retries.
    const Case cases[] = {
        {18000, 750, 1000000, 25},
        {500, 5000, 1000000, 1},
        {1000, 100, 1000000, 11},
        {18000, 750, 0xFFFFFFFFu - 5000, 25},
        {18000, 750, 0xFFFFFFFFu - 1234, 25},
        {18000, 750, 0xFFFFFFFFu - 17990, 25},
        {1000, 100, 0xFFFFFFFFu - 560, 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("window " + std::to_string(c.window) + " interval " + std::to_string(c.interval) + " start tick " +
                     std::to_string(c.start_tick));
        tracking = TrackingState{};
        // The tick count is `start_tick` plus the virtual time, which keeps growing from row to
        // row. Taking `now_ms` off makes it read `c.start_tick` at this moment; the unsigned
        // subtraction may wrap and still comes out right.
        sim.start_tick = c.start_tick - static_cast<std::uint32_t>(sim.now_ms);
        settings.RetryWindowMs = c.window;
        settings.RetryIntervalMs = c.interval;

        std::vector<std::uint64_t> attempt_times;
        // 2000 passes of 50 ms make 100 s, far beyond the longest window, so an attempt too many
        // would be caught.
        for (int i = 0; i < 2000; ++i) {
            // Taken before the pass, and in 64 bits, so the spacing measured below is not touched
            // by the wrap under test.
            const std::uint64_t now = sim.now_ms;
            pass(1, 1);
            if (last.dispatch) {
                EXPECT_EQ(last.attempt, static_cast<std::int32_t>(attempt_times.size()));
                attempt_times.push_back(now);
            }
        }
        ASSERT_EQ(static_cast<int>(attempt_times.size()), c.attempts);
        EXPECT_EQ(tracking.retry.attempts, c.attempts);
        // Exact and not merely at least the interval, because 750 and 100 are both multiples of
        // the 50 ms poll. The row with one attempt has no gap to check.
        for (std::size_t i = 1; i < attempt_times.size(); ++i)
            EXPECT_EQ(attempt_times[i] - attempt_times[i - 1], static_cast<std::uint64_t>(c.interval));
        // The last attempt may fall on the window's very end: 24 gaps of 750 ms are exactly 18000.
        EXPECT_LE(attempt_times.back() - attempt_times.front(), static_cast<std::uint64_t>(c.window));
        run(0, 1, 6000);
    }
}

TEST_F(TrackerTest, AServedStageGetsNoMoreAttemptsAndANewStageStartsOver)
{
    run(1, 1, 300);
    ASSERT_EQ(tracking.retry.attempts, 1);
    // Stands in for a worker that has started the cue. The 5000 ms that follow would otherwise
    // hold several retries.
    tracking.retry.cue_started = 1;
    run(1, 1, 5000);
    EXPECT_EQ(tracking.retry.attempts, 1);

    run(1, 2, 50);
    EXPECT_EQ(tracking.retry.attempts, 1) << "the new stage's first attempt";
    // Taking a new stage clears the flag; left set, it would pass for the new stage being served
    // and block its retries.
    EXPECT_EQ(tracking.retry.cue_started, 0);
    // The stage began in the one pass just made, which then slept for 50 ms.
    EXPECT_EQ(tracking.retry.stage_start_tick, os_tick_count() - 50);
    // These passes reach 700 ms after the first attempt, still inside the 750 ms interval; the
    // single pass after them falls on 750 and makes the second.
    run(1, 2, 700);
    EXPECT_EQ(tracking.retry.attempts, 1);
    run(1, 2, 50);
    EXPECT_EQ(tracking.retry.attempts, 2);
}

TEST_F(TrackerTest, StagesOutsideThePlayableRangeAreTakenButNeverDispatched)
{
    struct Case {
        std::int32_t offset;
        std::int32_t objective;
        int stage;  // -1: the objective itself is invalid, no stage is taken
        int dispatched;
    };
    // Playable stages are 1 to 16384. An offset can carry a valid objective past the end, as 16384
    // + 1 = 16385, which becomes the current stage but is never dispatched.
    const Case cases[] = {
        {0, 0, 0, 0}, {1, 0, 1, 1}, {0, 16384, 16384, 1}, {1, 16384, 16385, 0}, {0, 16385, -1, 0}, {0, -1, -1, 0},
    };
    // Otherwise the first objective seen would decide the offset and the rows could not set it.
    settings.AutoAlignFirstObjective = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE("offset " + std::to_string(c.offset) + " objective " + std::to_string(c.objective));
        settings.ObjectiveOffset = c.offset;
        tracking = TrackingState{};
        // The log keeps growing over the rows, so each is judged by what it adds.
        const int range_waits = count_lines(log_text(), "WAIT: objective stage out of playback range");
        run(1, c.objective, 3000);
        EXPECT_EQ(tracking.tracker.current_stage, c.stage);
        EXPECT_EQ(tracking.tracker.stage_active, c.stage >= 0 ? 1 : 0);
        EXPECT_EQ(tracking.retry.attempts > 0 ? 1 : 0, c.dispatched);
        // A stage out of range is reported once in the 3000 ms, not in each pass; an invalid
        // objective takes no stage and so never gets this message.
        const int expected_waits = c.stage >= 0 && !c.dispatched ? 1 : 0;
        EXPECT_EQ(count_lines(log_text(), "WAIT: objective stage out of playback range") - range_waits, expected_waits);
        run(0, 1, 6000);
    }
    // Once for each of the four rows with a valid objective. The last two never get as far as
    // deciding an offset.
    EXPECT_EQ(count_lines(log_text(), "SYNC: automatic alignment disabled; configured offset applied"), 4);
}

}  // namespace
