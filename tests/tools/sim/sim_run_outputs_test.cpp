// --mix and --timeline through run_with_outputs, in-process: the files cover
// the run to its end, the stage events and every log line are marked, the
// samples are kept only for a mix, and an output that cannot be created
// stops the run before it begins.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/sim/sim_multimedia.h"
#include "platform/sim/sim_world.h"
#include "support/mix_fixture.h"
#include "support/sim_fixture.h"
#include "tools/sim/run_with_outputs.h"

namespace fs = std::filesystem;

namespace {

// Gives `text` with the five characters XML reserves written as entities, the form in which a log
// line must appear in the SVG. Each input character is handled once, so the '&' of an entity is
// not escaped again: "a<b" becomes "a&lt;b".
std::string escaped(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '&') out += "&amp;";
        else if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else if (c == '"') out += "&quot;";
        else if (c == '\'') out += "&apos;";
        else out += c;
    }
    return out;
}

}  // namespace

// Runs the simulation in-process, so a test can check `sim` afterwards as well as the files. The
// two output paths start out empty, and each test sets those it needs.
class SimRunOutputsTest : public SimTest {
protected:
    void SetUp() override
    {
        SimTest::SetUp();
        out_dir = make_test_folder("out");
        // Times are in milliseconds. The `end` line at 6000 fixes the length the mix must have,
        // and F11 gives the log a line that comes from a key and not from the mission.
        write_file("scenario.txt",
                   "0 mission 1\n0 code SD/AB12x\n0 objective 0\n2000 objective 1\n4000 objective 2\n"
                   "4500 press F11\n6000 end\n");
        options.scenario_path = game_dir + "/scenario.txt";
    }

    std::string out_dir;
    SimRunOptions options;
    RunOutputs outputs;
};

TEST_F(SimRunOutputsTest, MixAndTimelineCoverTheRun)
{
    outputs.mix_path = out_dir + "/run.wav";
    outputs.timeline_path = out_dir + "/run.svg";
    std::string error;
    ASSERT_EQ(run_with_outputs(options, outputs, &error), 0) << error;
    EXPECT_EQ(sim.sound.keep_samples, 1);

    // 6 s of 44100 Hz stereo 16-bit, silent: nothing played.
    const std::string wav = slurp(outputs.mix_path);
    // 44 bytes of header, then 6 s * 44100 frames * 4 bytes a frame = 1058400, so 1058444 in all.
    // An exact size also shows that the silence up to `end` is written out, though no sound ever
    // asks for it.
    ASSERT_EQ(wav.size(), 44u + 6 * 44100 * 4);
    EXPECT_EQ(wav.find_first_not_of('\0', 44), std::string::npos);

    const std::string svg = slurp(outputs.timeline_path);
    EXPECT_EQ(std::system((std::string(ST_XMLLINT) + " --noout '" + outputs.timeline_path + "'").c_str()), 0);
    // Counted from the trace itself, so the SVG is held to what this run did; the check below for
    // at least 2 keeps the comparison from passing on an empty trace.
    const int stages = count(sim.trace, "OBJECTIVE EVENT stage=");
    EXPECT_GE(stages, 2);
    EXPECT_EQ(count(svg, "<line class=\"stage\""), stages + 1);  // and the legend's
    EXPECT_NE(svg.find(">stage 2</text>"), std::string::npos);
    EXPECT_EQ(count(svg, "<g class=\"sound\">"), 0);
    std::size_t lines = 0;
    // A trace line is a time, a tab, the text and a newline. Only the text is looked up in the
    // SVG. The walk relies on each line ending in a newline, as `eol + 1` is where the next one
    // starts.
    for (std::size_t at = 0; at < sim.trace.size(); ++lines) {
        const std::size_t tab = sim.trace.find('\t', at);
        const std::size_t eol = sim.trace.find('\n', at);
        const std::string text = sim.trace.substr(tab + 1, eol - tab - 1);
        EXPECT_NE(svg.find(escaped(text)), std::string::npos) << text;
        at = eol + 1;
    }
    EXPECT_GT(lines, 5u);
    EXPECT_NE(sim.trace.find("F11 mission=1"), std::string::npos);
}

TEST_F(SimRunOutputsTest, SamplesAreKeptOnlyForAMix)
{
    // First run: neither path is set. Second run: a timeline alone, which needs no samples either.
    std::string error;
    ASSERT_EQ(run_with_outputs(options, outputs, &error), 0) << error;
    EXPECT_EQ(sim.sound.keep_samples, 0);
    outputs.timeline_path = out_dir + "/only.svg";
    ASSERT_EQ(run_with_outputs(options, outputs, &error), 0) << error;
    EXPECT_EQ(sim.sound.keep_samples, 0);
    EXPECT_TRUE(fs::exists(outputs.timeline_path));
}

TEST_F(SimRunOutputsTest, AnOutputThatCannotBeCreatedStopsTheRunBeforeItBegins)
{
    struct Case {
        const char* name;
        std::string mix;
        std::string timeline;
        const char* error;
    };
    const Case cases[] = {
        {"mix", out_dir + "/missing/run.wav", "", "--mix: cannot write"},
        {"timeline", "", out_dir + "/missing/run.svg", "--timeline: cannot write"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        outputs.mix_path = c.mix;
        outputs.timeline_path = c.timeline;
        std::string error;
        EXPECT_EQ(run_with_outputs(options, outputs, &error), 2);
        // `rfind` from position 0 matches only at the start, so the message must begin with the
        // option at fault; the path may follow.
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
        // The log would exist had the run started, so its absence shows that the outputs are
        // opened first.
        EXPECT_FALSE(fs::exists(game_dir + "/KAVRI_SoundTether.log"));
    }
}
