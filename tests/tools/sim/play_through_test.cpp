// soundtether-sim play-through: which stages the made-up mission visits, in
// what order and for how long, and how it reaches a first stage past 1.
#include <gtest/gtest.h>

#include <climits>
#include <sstream>

#include "runtime/settings.h"
#include "support/sim_fixture.h"
#include "tools/sim/play_through.h"

namespace {

StageCue cue(const char* suffix, const char* kind, double seconds)
{
    StageCue c;
    c.cue = suffix;
    c.kind = kind;
    c.marker = seconds < 0;
    c.path = std::string("userfiles/SD/AB12x/") + kind;
    c.acts = true;
    c.seconds = seconds < 0 ? 0 : seconds;
    return c;
}

// Stage 1: a minute-long voice line; 2: a 12-second music loop; 3: a short
// effect; 4: a stop marker only; 5: two narrations that queue.
FolderCheck four_stages()
{
    FolderCheck check;
    check.code = "AB12x";
    check.stages = {
        {1, {cue("_voice", "voice", 60.0)}, false, {}},
        {2, {cue("_loop", "music loop", 12.0), cue("_sfx", "effect", 1.0)}, false, {}},
        {3, {cue("_sfx", "effect", 1.0)}, false, {}},
        {4, {cue("_stop", "stop music", -1)}, false, {}},
        {5, {cue("", "narration one-shot", 3.0), cue("_voice", "voice", 2.0)}, false, {}},
    };
    return check;
}

std::string plan_of(const PlayThroughChoice& choice, std::string* scenario = nullptr)
{
    std::string plan, why;
    const std::string text = play_through_scenario(four_stages(), choice, &plan, &why);
    EXPECT_FALSE(text.empty()) << why;
    if (scenario) *scenario = text;
    return plan;
}

}  // namespace

class PlayThroughTest : public SimTest {};

// Each stage is held for its longest one-shot or one pass of its loop, from
// 4 s up to 30 s (half a second more to hear it end); queued narration adds
// up. The first stage waits for the code to settle (300 ms) as well.
TEST_F(PlayThroughTest, StagesAreHeldForWhatTheyPlayWithinTheCap)
{
    EXPECT_EQ(plan_of(PlayThroughChoice{}),
              "  stage 1 at 1.0 s: voice\n"
              "  stage 2 at 31.3 s: music loop, effect\n"  // the minute-long voice line, capped
              "  stage 3 at 43.8 s: effect\n"              // one pass of the loop
              "  stage 4 at 47.8 s: stop music\n"          // at least 4 s
              "  stage 5 at 51.8 s: narration one-shot, voice\n"
              "  the mission ends at 57.3 s, the run at 63.3 s\n");  // 3 s + 2 s queued
}

TEST_F(PlayThroughTest, HoldGivesEveryStageTheSameTime)
{
    PlayThroughChoice choice;
    choice.hold_ms = 2500;
    const std::string plan = plan_of(choice);
    EXPECT_NE(plan.find("stage 2 at 3.8 s"), std::string::npos) << plan;
    EXPECT_NE(plan.find("stage 5 at 11.3 s"), std::string::npos) << plan;
}

// With the first objective aligning the numbering, a run that begins at
// stage 3 begins with objective 2 (the configured offset holds); one that
// begins at stage 2 cannot, and passes stage 1 first.
TEST_F(PlayThroughTest, AStageRangeBeginsWhereItCanWithoutStageOne)
{
    struct Case {
        const char* range;
        const char* first_events;  // the objective events, in order
        const char* plan_start;
    };
    const Case cases[] = {
        {"3-4", "objective 2|objective 3|", "  stage 3 at 1.0 s"},
        {"3-", "objective 2|objective 3|objective 4|", "  stage 3 at 1.0 s"},
        {"2-3", "objective 0|objective 1|objective 2|", "  stage 1 at 1.0 s: sets the numbering"},
        {"1", "objective 0|", "  stage 1 at 1.0 s: voice"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.range);
        PlayThroughChoice choice;
        ASSERT_TRUE(parse_stage_range(c.range, &choice));
        std::string scenario;
        const std::string plan = plan_of(choice, &scenario);
        std::string events;
        std::istringstream lines(scenario);
        std::uint64_t ms = 0;
        for (std::string word, number; lines >> word;) {
            if (word == "objective" && lines >> number) events += word + " " + number + "|";
            if (word[0] == '#' || !(std::istringstream(word) >> ms)) lines.ignore(1 << 16, '\n');
        }
        EXPECT_EQ(events, c.first_events) << scenario;
        EXPECT_EQ(plan.compare(0, std::string(c.plan_start).size(), c.plan_start), 0) << plan;
    }
}

TEST_F(PlayThroughTest, NoStageBeyondTheMissionsObjectives)
{
    PlayThroughChoice choice;
    choice.objectives = 3;
    std::string scenario;
    const std::string plan = plan_of(choice, &scenario);
    EXPECT_NE(plan.find("  stage 4 left out: the mission has 3 objectives\n"), std::string::npos) << plan;
    EXPECT_NE(plan.find("  stage 5 left out"), std::string::npos) << plan;
    EXPECT_EQ(scenario.find("objective 3"), std::string::npos) << scenario;
    EXPECT_NE(scenario.find("objective 2"), std::string::npos) << scenario;

    std::string empty_plan, why;
    choice = PlayThroughChoice{};
    ASSERT_TRUE(parse_stage_range("7-9", &choice));
    EXPECT_EQ(play_through_scenario(four_stages(), choice, &empty_plan, &why), "");
    EXPECT_EQ(why, "the folder has no stage in the range asked for");
}

TEST_F(PlayThroughTest, StageRangesAreReadStrictly)
{
    struct Case {
        const char* text;
        bool ok;
        std::int64_t first, last;
    };
    const Case cases[] = {
        {"3-5", true, 3, 5},  {"3", true, 3, 3},     {"3-", true, 3, INT64_MAX},  {"0-2", true, 0, 2},
        {"5-3", false, 0, 0}, {"-3", false, 0, 0},   {"", false, 0, 0},           {"1-2-3", false, 0, 0},
        {"a-b", false, 0, 0}, {"2 -3", false, 0, 0}, {"9999999999", false, 0, 0},
    };
    for (const Case& c : cases) {
        PlayThroughChoice choice;
        EXPECT_EQ(parse_stage_range(c.text, &choice), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(choice.first_stage, c.first) << c.text;
            EXPECT_EQ(choice.last_stage, c.last) << c.text;
        }
    }
}
