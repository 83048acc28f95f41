// A mission's mix file as the plugin reads it: every value it takes, clamps
// or ignores, with the line that says so; hostile files (a BOM, UTF-16,
// thousands of lines) read within bounds; the player's MissionMix=0.
#include <string>
#include <vector>

#include "runtime/mission_mix.h"
#include "runtime/process_paths.h"
#include "runtime/runtime_state.h"
#include "runtime/settings.h"
#include "support/sim_fixture.h"

namespace {

// Both constants name the same file: write_file takes the path below the game folder,
// take_mission_mix the full path, which the log then repeats.
constexpr const char* kRelative = "userfiles/SD/AB12x/KAVRI_SoundTether_Mix.ini";
constexpr const char* kPath = "C:\\Games\\GTA San Andreas\\userfiles\\SD\\AB12x\\KAVRI_SoundTether_Mix.ini";

// Must match the plugin's line character for character, including the order of the keys. The path
// is fixed to kPath, so this fits only mixes taken from there.
std::string summary(const MissionMix& m)
{
    return std::string("MISSION MIX: ") + kPath + " Music=" + std::to_string(m.Music) +
           " Voice=" + std::to_string(m.Voice) + " SFX=" + std::to_string(m.SFX) +
           " Ambience=" + std::to_string(m.Ambience) + " MusicUnderVoice=" + std::to_string(m.MusicUnderVoice) +
           " DuckFadeMs=" + std::to_string(m.DuckFadeMs) + " SeamlessMp3Loops=" + std::to_string(m.SeamlessMp3Loops);
}

// Needs at least seven values, in the order Music, Voice, SFX, Ambience, MusicUnderVoice,
// DuckFadeMs, SeamlessMp3Loops; the indexes are not checked.
MissionMix mix_of(std::vector<std::int32_t> v)
{
    MissionMix m;
    m.Music = v[0];
    m.Voice = v[1];
    m.SFX = v[2];
    m.Ambience = v[3];
    m.MusicUnderVoice = v[4];
    m.DuckFadeMs = v[5];
    m.SeamlessMp3Loops = v[6];
    return m;
}

// Ends every entry with a line feed, as log_text() shows the log, so an empty list gives an empty
// text.
std::string lines(const std::vector<std::string>& list)
{
    std::string text;
    for (const std::string& line : list) text += line + "\n";
    return text;
}

// Little-endian UTF-16: the mark FF FE, then each character followed by a zero byte, so 'M'
// becomes 4D 00. This holds for ASCII input only.
std::string utf16(const std::string& ascii)
{
    std::string out("\xFF\xFE", 2);
    for (char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

// Compares through the member pointers in kMixKeys, so a field without an entry there would not be
// compared.
bool same_mix(const MissionMix& a, const MissionMix& b)
{
    for (const MixKey& key : kMixKeys)
        if (a.*key.field != b.*key.field) return false;
    return true;
}

}  // namespace

class MissionMixTest : public SimTest {
protected:
    // The paths come after the base set-up, because they are built from the simulated program path
    // and the log needs them.
    void SetUp() override
    {
        SimTest::SetUp();
        build_process_paths();
    }
    // The log written since the last call.
    std::string new_lines()
    {
        // seen_ is the offset up to which the log was already handed out. The log may only grow
        // within a test: substr throws if the text has become shorter than seen_.
        const std::string all = log_text();
        const std::string fresh = all.substr(seen_);
        seen_ = all.size();
        return fresh;
    }

private:
    std::size_t seen_ = 0;
};

TEST_F(MissionMixTest, EachValueIsTakenClampedOrIgnoredAndSaidOnce)
{
    struct Case {
        const char* name;
        std::string file;
        std::vector<std::int32_t> mix;   // Music Voice SFX Ambience MusicUnderVoice DuckFadeMs SeamlessMp3Loops
        // Notes follow the order of the mix keys, not of the file: in the case with huge values
        // SFX stands last in the file, yet its note comes before the one for DuckFadeMs.
        std::vector<std::string> notes;  // before the summary
    };
    // Numbers out of range move to the nearest end, however many digits they have, while text that
    // is not wholly a number keeps the default: "300 ; half" is refused because a trailing remark
    // belongs to the value. Musik and musik count as one unknown key, named as first spelled. A
    // UTF-8 mark sticks to the first line only, so it spoils [Mix] there but does no harm when a
    // blank line comes first.
    const Case cases[] = {
        {"every key in range",
         "[Mix]\nMusic=700\nVoice=900\nSFX=0\nAmbience=1000\nMusicUnderVoice=250\n"
         "DuckFadeMs=5000\nSeamlessMp3Loops=1\n",
         {700, 900, 0, 1000, 250, 5000, 1},
         {}},
        {"missing keys keep the neutral mix", "[Mix]\nMusic=500\n", {500, 1000, 1000, 1000, 1000, 300, 0}, {}},
        {"blanks, a plus sign and any case of key",
         "[mix]\n  music = +400 \nVOICE=\t600\t\n",
         {400, 600, 1000, 1000, 1000, 300, 0},
         {}},
        {"huge and negative values",
         "[Mix]\nMusic=5000\nVoice=-20\nDuckFadeMs=99999999999999999999999\nSeamlessMp3Loops=2\nSFX=-99999999999\n",
         {1000, 0, 0, 1000, 1000, 5000, 1},
         {"MIX FILE: Music=5000 outside 0..1000; used 1000", "MIX FILE: Voice=-20 outside 0..1000; used 0",
          "MIX FILE: SFX=-99999999999 outside 0..1000; used 0",
          "MIX FILE: DuckFadeMs=99999999999999999999999 outside 0..5000; used 5000",
          "MIX FILE: SeamlessMp3Loops=2 outside 0..1; used 1"}},
        {"values that are no numbers",
         "[Mix]\nMusic=loud\nVoice=\nSFX=0x10\nAmbience=12.5\nMusicUnderVoice=300 ; half\nDuckFadeMs=-\n",
         {1000, 1000, 1000, 1000, 1000, 300, 0},
         {"MIX FILE: Music=loud is not a number; kept 1000", "MIX FILE: Voice= is not a number; kept 1000",
          "MIX FILE: SFX=0x10 is not a number; kept 1000", "MIX FILE: Ambience=12.5 is not a number; kept 1000",
          "MIX FILE: MusicUnderVoice=300 ; half is not a number; kept 1000",
          "MIX FILE: DuckFadeMs=- is not a number; kept 300"}},
        {"unknown keys, each once; other sections ignored",
         "[Volumes]\nMusic=1\n[Mix]\nMusik=1\nmusik=2\nMusic=600\nCode=AB12x\n",
         {600, 1000, 1000, 1000, 1000, 300, 0},
         {"MIX FILE: unknown key ignored: Musik", "MIX FILE: unknown key ignored: Code"}},
        {"UTF-16 with its byte-order mark",
         utf16("[Mix]\r\nMusic=300\r\nMusicUnderVoice=100\r\n"),
         {300, 1000, 1000, 1000, 100, 300, 0},
         {}},
        {"a UTF-8 byte-order mark before [Mix] hides it",
         "\xEF\xBB\xBF[Mix]\nMusic=300\n",
         {1000, 1000, 1000, 1000, 1000, 300, 0},
         {"MIX FILE: a UTF-8 byte-order mark hides [Mix]; save the file without one"}},
        {"a byte-order mark before a blank line hides nothing",
         "\xEF\xBB\xBF\n[Mix]\nMusic=300\n",
         {300, 1000, 1000, 1000, 1000, 300, 0},
         {}},
        {"no [Mix] section",
         "[Mixx]\nMusic=300\n",
         {1000, 1000, 1000, 1000, 1000, 300, 0},
         {"MIX FILE: no key in a [Mix] section"}},
        {"an empty file", "", {1000, 1000, 1000, 1000, 1000, 300, 0}, {"MIX FILE: no key in a [Mix] section"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Settings and mix state start afresh for each case, so that no value from the case before
        // can pass for one read from this file.
        reset_settings();
        runtime.mix = MissionMixState{};
        // The result is dropped on purpose: the call moves the mark past older lines.
        new_lines();
        write_file(kRelative, c.file);
        take_mission_mix(kPath);
        std::vector<std::string> expected = c.notes;
        // The summary comes last and shows the values after clamping, so Music=5000 appears there
        // as 1000.
        expected.push_back(summary(mix_of(c.mix)));
        EXPECT_EQ(new_lines(), lines(expected));
        EXPECT_TRUE(same_mix(runtime.mix.in_effect, mix_of(c.mix)));
        // Taking a file settles the mix; forget_mission_mix() sets this back to 1.
        EXPECT_EQ(mission_mix_pending(), 0);
    }
    expect_nothing_left_open();
}

// Ten thousand lines: at most eight unknown keys named and one line for the
// rest, and the known keys still read wherever they stand.
TEST_F(MissionMixTest, ThousandsOfLinesDoNotFloodTheLog)
{
    struct Case {
        const char* name;
        std::string file;
        std::int32_t music;
        // Counts all lines logged for the file, the summary included.
        std::size_t lines;
    };
    std::string distinct = "[Mix]\n";
    std::string repeated = "[Mix]\n";
    std::string one_long = "[Mix]\n" + std::string(20000, 'k') + "=1\n";
    for (int i = 0; i < 10000; ++i) {
        distinct += "Key" + std::to_string(i) + "=" + std::to_string(i) + "\n";
        repeated += "Music=123\nWhat=1\n";
    }
    // Music stands behind all ten thousand unknown keys, so reading must go on after the list of
    // names is full; otherwise it would stay at 1000.
    distinct += "Music=500\n";
    // The first count is eight named keys, one line for the rest and the summary. In the second
    // file What is named once however often it returns, which with the summary makes two.
    const Case cases[] = {
        {"ten thousand unknown keys, then Music", distinct, 500, 8 + 1 + 1},
        {"ten thousand repeated lines", repeated, 123, 1 + 1},
        // Cut to the list's room, it could be any name: it is not named.
        {"one key of twenty thousand characters", one_long + "Music=200\n", 200, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        runtime.mix = MissionMixState{};
        new_lines();
        write_file(kRelative, c.file);
        take_mission_mix(kPath);
        const std::string log = new_lines();
        std::size_t count = 0;
        // Only line ends are counted, so the wording of the notes is free to change.
        for (char ch : log) count += ch == '\n' ? 1u : 0u;
        EXPECT_EQ(count, c.lines) << log.substr(0, 2000);
        EXPECT_EQ(runtime.mix.in_effect.Music, c.music);
        // The count alone could be met by notes, so the summary is looked for as well.
        EXPECT_NE(log.find("MISSION MIX: "), std::string::npos);
    }
}

TEST_F(MissionMixTest, ThePlayersMissionMixOffIgnoresEveryFileAndSaysSoOnce)
{
    write_file("KAVRI_SoundTether.ini", "[Game]\nMissionMix=0\n");
    load_settings();
    // Loading the settings logs the mission code line, which must not count below.
    new_lines();
    write_file(kRelative, "[Mix]\nMusic=100\nMusicUnderVoice=0\n");
    take_mission_mix(kPath);
    // Forgetting makes the mix pending again, so the second take is a fresh one and would log
    // again if the notice were not held to one.
    forget_mission_mix();
    EXPECT_EQ(mission_mix_pending(), 1);
    take_mission_mix(kPath);
    EXPECT_EQ(new_lines(), std::string("MISSION MIX IGNORED (MissionMix=0): ") + kPath + "\n");
    // Neither 100 nor 0 from the file may get through: a default MissionMix is the neutral mix.
    EXPECT_TRUE(same_mix(runtime.mix.in_effect, MissionMix{}));
}

TEST_F(MissionMixTest, NoFileIsTheNeutralMixWithoutALineAndForgettingUndoesAMix)
{
    write_file(kRelative, "[Mix]\nMusic=100\n");
    take_mission_mix(kPath);
    EXPECT_EQ(runtime.mix.in_effect.Music, 100);
    forget_mission_mix();
    // The neutral mix is back as soon as the old one is forgotten, before any other file is taken.
    EXPECT_TRUE(same_mix(runtime.mix.in_effect, MissionMix{}));
    EXPECT_EQ(mission_mix_pending(), 1);
    new_lines();
    // An empty and a null path both mean that the mission has no mix file. That is a valid answer,
    // so it is not logged and nothing stays pending.
    take_mission_mix("");
    take_mission_mix(nullptr);
    EXPECT_EQ(new_lines(), "");
    EXPECT_EQ(mission_mix_pending(), 0);
    EXPECT_TRUE(same_mix(runtime.mix.in_effect, MissionMix{}));
}
