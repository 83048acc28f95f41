/*
 * Checks the scenario reader from both sides: one long text that must be accepted, a table of
 * texts that must each be refused with an exact message, and a quoted-path case that looks into
 * the parsed events. The first two go through a helper that writes the text to a real file and
 * boils the outcome down to one string, so acceptance and refusal compare the same way. The
 * messages are matched in full, so rewording one in the parser means changing its row here.
 */
#include <fstream>
#include <string>
#include <vector>

#include "platform/sim/sim_world.h"
#include "support/sim_fixture.h"
#include "tools/replay/scenario.h"

namespace {

// Returns "ok" on success, otherwise the parser's message without its leading path and the one
// separator after it, so a refusal on the first line reads "1: ...". A message shorter than that
// prefix would make substr throw std::out_of_range.
std::string parse_error(const std::string& text)
{
    std::string folder = make_test_folder("parse");
    std::string path = folder + "/scenario.txt";
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // parser opens the file.
    std::ofstream(path) << text;
    // The accepted text names voice.wav as a source, so it has to exist; four bytes are enough for
    // parsing.
    std::ofstream(folder + "/voice.wav") << "RIFF";
    std::vector<SimEvent> events;
    std::string error;
    if (parse_scenario(path, &events, &error)) return "ok";
    // Keep the line number and reason; the folder differs per test.
    return error.substr(path.size() + 1);
}

}  // namespace

TEST(ScenarioParse, AcceptsEveryEventOfTheFormat)
{
    // Several values sit right on a limit: SD/AB12x is exactly 8 bytes, 16001 is the highest
    // index, and 604800000 is 7 x 24 x 3600 x 1000 ms. Repeated times pass, since only a decrease
    // is refused. Only acceptance is checked here, not the events produced.
    EXPECT_EQ(parse_error("# comment\n\n"
                          "0 mission 1\n0 code SD/AB12x\n0 code\n0 objective -5 # trailing\n"
                          "10 global 16001 -7\n20 keydown F10\n30 keyup F10\n40 press F11\n"
                          "50 put userfiles/SD/AB12x/2_voice.wav voice.wav\n60 put a\\b\\empty\n"
                          "70 remove a/b/empty\n80 fail mci-open *.mp3\n90 fail setaudio\n"
                          "95 heal mci-open *.mp3\n96 fail decoder-alloc-above 1000000\n96 heal\n97 pause 1\n"
                          "97 menu 0\n97 radio-volume 0\n97 sfx-volume 64\n98 game-version other\n"
                          "99 game-version us10\n604800000 end\n"),
              "ok");
}

TEST(ScenarioParse, RefusesWhatCannotBeRead)
{
    struct Case {
        const char* text;
        const char* error;
    };
    // Most rows end with a valid 'end' so that the line under test is the only thing wrong. Some
    // step just past a limit, such as 16002, 65 or 604800001; 3000000000 exceeds the 32-bit
    // maximum of 2147483647. In sub/../../voice.wav the first .. only undoes sub, and the second
    // leaves the folder.
    const Case cases[] = {
        {"0 mission 1\n", "1: the scenario has no 'end' event"},
        {"0 end\n5 mission 1\n", "2: events after 'end'; 'end' must be the last event"},
        {"x mission 1\n0 end\n", "1: 'x' is not a time in milliseconds"},
        {"-5 mission 1\n0 end\n", "1: '-5' is not a time in milliseconds"},
        {"10 mission 1\n5 mission 0\n20 end\n", "2: times must never decrease"},
        {"0\n0 end\n", "1: an event is missing after the time"},
        {"0 jump\n0 end\n", "1: unknown event 'jump'"},
        {"0 mission one\n0 end\n", "1: 'mission' takes one 32-bit integer"},
        {"0 objective 3000000000\n0 end\n", "1: 'objective' takes one 32-bit integer"},
        {"0 code SD/AB12xyz\n0 end\n", "1: a code text holds at most 8 bytes"},
        {"0 global 16002 1\n0 end\n", "1: 'global' takes an index from 0 to 16001 and a 32-bit integer"},
        {"0 press F12\n0 end\n", "1: 'press' takes F10 or F11"},
        {"0 put ../outside.wav\n0 end\n", "1: '../outside.wav' is not a path inside the game folder"},
        {"0 put C:\\x.wav\n0 end\n", "1: 'C:\\x.wav' is not a path inside the game folder"},
        {"0 put a.wav missing.wav\n0 end\n", "1: source file 'missing.wav' cannot be read"},
        {"0 put a.wav /etc/passwd\n0 end\n", "1: source file '/etc/passwd' is not a path inside the scenario's folder"},
        {"0 put a.wav ../voice.wav\n0 end\n",
         "1: source file '../voice.wav' is not a path inside the scenario's folder"},
        {"0 put a.wav sub/../../voice.wav\n0 end\n",
         "1: source file 'sub/../../voice.wav' is not a path inside the scenario's folder"},
        {"0 put a.wav C:\\voice.wav\n0 end\n",
         "1: source file 'C:\\voice.wav' is not a path inside the scenario's folder"},
        {"0 mission 1\n604800001 end\n", "2: '604800001' is later than the longest replay, 604800000 ms (one week)"},
        {"281474976710656 end\n", "1: '281474976710656' is later than the longest replay, 604800000 ms (one week)"},
        {"0 fail decoder-alloc-above\n0 end\n", "1: fault rule 'decoder-alloc-above' takes a number of bytes"},
        {"0 fail decoder-alloc-above 1e6\n0 end\n", "1: fault rule 'decoder-alloc-above' takes a number of bytes"},
        {"0 fail everything\n0 end\n", "1: unknown fault rule 'everything' (soundtether-sim faults lists them)"},
        {"0 fail mci-open\n0 end\n", "1: fault rule 'mci-open' takes one file-name pattern"},
        {"0 fail log *.log\n0 end\n", "1: fault rule 'log' takes no pattern"},
        {"0 end now\n", "1: 'end' takes no arguments"},
        {"0 put \"GTA San Andreas User Files/SD/a.wav\n0 end\n", "1: a double quote is not closed"},
        {"0 remove \"a b.wav\" c.wav\n0 end\n", "1: 'remove' takes a path in the game folder"},
        {"0 pause 2\n0 end\n", "1: 'pause' takes 0 or 1"},
        {"0 menu\n0 end\n", "1: 'menu' takes 0 or 1"},
        {"0 radio-volume 65\n0 end\n", "1: 'radio-volume' takes a slider value from 0 to 64"},
        {"0 sfx-volume -1\n0 end\n", "1: 'sfx-volume' takes a slider value from 0 to 64"},
        {"0 game-version 1.01\n0 end\n", "1: 'game-version' takes us10 or other"},
    };
    // EXPECT lets the remaining rows run after a mismatch, and the printed text tells which row
    // failed.
    for (const Case& c : cases) EXPECT_EQ(parse_error(c.text), c.error) << c.text;
}

// A path or source in double quotes is one word, spaces and all; the quotes
// are not part of it.
TEST(ScenarioParse, QuotedPathsKeepTheirSpaces)
{
    std::string folder = make_test_folder("quoted");
    std::ofstream(folder + "/my voice.wav") << "RIFF";
    std::ofstream(folder + "/scenario.txt")
        << "0 put \"GTA San Andreas User Files/SD/AB12x/1_.wav\" \"my voice.wav\"\n"
           "1 remove \"userfiles\\GTA San Andreas User Files\\SD\\AB12x\\2_.wav\"  # gone\n"
           "2 end\n";
    std::vector<SimEvent> events;
    std::string error;
    ASSERT_TRUE(parse_scenario(folder + "/scenario.txt", &events, &error)) << error;
    // Stops the test here on a wrong count, because the indexing below would otherwise read past
    // the end. The third event is 'end'.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].text, "GTA San Andreas User Files/SD/AB12x/1_.wav");
    // The source comes back joined to the scenario's folder, while the target path in text stays
    // as written.
    EXPECT_EQ(events[0].source, folder + "/my voice.wav");
    // Backslashes and the userfiles prefix survive parsing unchanged, and the trailing comment
    // after the closing quote is dropped.
    EXPECT_EQ(events[1].text, "userfiles\\GTA San Andreas User Files\\SD\\AB12x\\2_.wav");
}
