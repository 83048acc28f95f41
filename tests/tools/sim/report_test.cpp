// The mission report through run_with_outputs: one page with everything
// inside, safe whatever the names it shows, its mix as long as the run, and a
// plain word where there is no folder to check.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/sim/sim_audio_file.h"
#include "support/mix_fixture.h"
#include "tools/sim/run_with_outputs.h"

namespace fs = std::filesystem;

namespace {

std::string unbase64(const std::string& text)
{
    std::string out;
    unsigned bits = 0;
    int have = 0;
    for (char c : text) {
        const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        const char* at = c ? std::strchr(digits, c) : nullptr;
        if (!at) continue;
        bits = bits << 6 | static_cast<unsigned>(at - digits);
        if ((have += 6) >= 8) out += static_cast<char>((bits >> (have -= 8)) & 0xFF);
    }
    return out;
}

// The text of the page's element that begins with `open`.
std::string element(const std::string& page, const std::string& open)
{
    const std::size_t at = page.find(open);
    if (at == std::string::npos) return std::string();
    const std::size_t from = at + open.size();
    return page.substr(from, page.find("</script>", from) - from);
}

}  // namespace

class ReportTest : public MixTest {
protected:
    void SetUp() override
    {
        MixTest::SetUp();
        out_dir = make_test_folder("report");
        put("userfiles/SD/AB12x/1_voice.wav", tone_wav(Tone{22050, 1, 16, 1.0, 440, 0.5}));
        // A name a page must never take for markup.
        put("userfiles/SD/AB12x/<script>alert(1)<!--.wav", tone_wav(Tone{22050, 1, 16, 0.1, 440, 0.5}));
        write_file("scenario.txt", "0 mission 1\n0 code SD/AB12x\n500 objective 0\n6000 end\n");
        options.scenario_path = game_dir + "/scenario.txt";
        outputs.report_path = out_dir + "/report.html";
    }

    std::string out_dir;
    SimRunOptions options;
    RunOutputs outputs;
};

TEST_F(ReportTest, ThePageHoldsEverythingAndNoNameBreaksIt)
{
    outputs.title = "a</script><!--b";
    std::string error;
    ASSERT_EQ(run_with_outputs(options, outputs, &error), 0) << error;
    const std::string page = slurp(outputs.report_path);

    // Its three scripts (the data, the mix, the code) end where they should.
    EXPECT_EQ(count(page, "</script>"), 3);
    EXPECT_EQ(count(page, "<script"), 3);
    EXPECT_EQ(count(page, "<!--"), 0);
    EXPECT_EQ(page.find("<script>alert"), std::string::npos);
    // Nothing to fetch: no address but the SVG namespace's.
    for (std::size_t at = page.find("http"); at != std::string::npos; at = page.find("http", at + 1))
        EXPECT_EQ(page.compare(at, 26, "http://www.w3.org/2000/svg"), 0) << page.substr(at, 60);
    EXPECT_EQ(page.find("src=\""), std::string::npos);
    EXPECT_EQ(page.find("@import"), std::string::npos);

    // check's findings and both files, each to be heard.
    const std::string data = element(page, "<script type=\"application/json\" id=\"report-data\">");
    EXPECT_NE(data.find("\"verdict\":\"1 of 2 files will never play\""), std::string::npos);  // no cue name
    EXPECT_NE(data.find("\\u003cscript>alert(1)\\u003c!--.wav"), std::string::npos);
    EXPECT_EQ(count(data, "{\"mp3\":\""), 2);
}

// The mix is the whole run (6 s), encoded with its LAME tag so a player
// knows its exact length; the voice line is in it.
TEST_F(ReportTest, TheMixLastsAsLongAsTheRun)
{
    // The temporary mix goes to a folder of this test's own, so that another
    // run's at the same moment is not taken for a leftover.
    const std::string temporary = make_test_folder("tmp");
    const char* was = std::getenv("TMPDIR");
    const std::string old_tmpdir = was ? was : "";
    ::setenv("TMPDIR", temporary.c_str(), 1);
    std::string error;
    const int result = run_with_outputs(options, outputs, &error);
    if (was) ::setenv("TMPDIR", old_tmpdir.c_str(), 1);
    else ::unsetenv("TMPDIR");
    ASSERT_EQ(result, 0) << error;
    const std::string mp3 = unbase64(element(slurp(outputs.report_path),
                                             "<script type=\"text/plain\" id=\"mix-data\">"));
    ASSERT_GT(mp3.size(), 1000u);
    EXPECT_NE(mp3.find("Info"), std::string::npos);
    EXPECT_NE(mp3.find("LAME"), std::string::npos);
    SimAudioFile measured{};
    ASSERT_TRUE(sim_measure_audio(reinterpret_cast<const std::uint8_t*>(mp3.data()), mp3.size(), &measured));
    EXPECT_EQ(measured.rate, 44100u);
    // Decoded without the tag's help, it holds the encoder's delay and padding too.
    EXPECT_GE(measured.frames, 6u * 44100);
    EXPECT_LE(measured.frames, 6u * 44100 + 2 * 1152 + 1105);
    // No temporary mix is left behind (the world's own folder stays while
    // the world does).
    for (const auto& entry : fs::directory_iterator(temporary))
        EXPECT_EQ(entry.path().filename().string().rfind("soundtether-report-mix-", 0), std::string::npos);
}

TEST_F(ReportTest, WithoutACodeOrAPlaceToWriteItSaysSo)
{
    write_file("scenario.txt", "0 mission 1\n500 objective 0\n2000 end\n");
    std::string error;
    ASSERT_EQ(run_with_outputs(options, outputs, &error), 0) << error;
    EXPECT_NE(slurp(outputs.report_path).find("The scenario gives no mission code, so no sound folder was checked."),
              std::string::npos);

    outputs.report_path = out_dir + "/missing/report.html";
    EXPECT_EQ(run_with_outputs(options, outputs, &error), 2);
    EXPECT_EQ(error, "--report: cannot write '" + outputs.report_path + "'");
}
