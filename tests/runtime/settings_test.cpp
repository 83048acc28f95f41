/*
 * Loads the plugin's ini file from the simulated game folder and checks what ends up in the global
 * settings. Text goes through the profile functions first, and the numbers they return are then
 * brought into range in a way that depends on the key. Mission offsets take another path: they are
 * looked up in the file on demand and are not part of the loaded settings.
 */
#include <string>

#include "runtime/process_paths.h"
#include "runtime/settings.h"
#include "support/sim_fixture.h"

class SettingsTest : public SimTest {
protected:
    // Loading finds the ini file through the process paths, so these must be built before any test
    // calls load_settings().
    void SetUp() override
    {
        SimTest::SetUp();
        build_process_paths();
    }
    // Replaces the whole ini file, so keys from an earlier call are gone from it. The settings
    // themselves are not reset here; a test that loads repeatedly does that itself.
    void load(const std::string& ini)
    {
        write_file("KAVRI_SoundTether.ini", ini);
        load_settings();
    }
};

TEST_F(SettingsTest, NoFileGivesEveryDefault)
{
    load_settings();
    EXPECT_STREQ(settings.Code, "AUTO");
    EXPECT_STREQ(settings.FallbackCode, "KAVRI");
    // The two arrays run in parallel, 30 values each: a new setting must be put at the same
    // position in both. The loop takes its length from the second one, so the first must not be
    // shorter.
    const std::int32_t expected[] = {1, 0,   50,  0,   5000, 1,    1,    1, 1, 1,   1,   850,   1000, 850, 700,
                                     0, 700, 900, 500, 409,  9903, 9905, 1, 1, 250, 750, 18000, 1,    1,   1};
    const std::int32_t actual[] = {settings.AutoPlay,
                                   settings.AutoWithoutMission,
                                   settings.PollMs,
                                   settings.LogMissingTracks,
                                   settings.MissionEndGraceMs,
                                   settings.PreventDuplicatePlayback,
                                   settings.PlainNumbersAsOneShots,
                                   settings.DebounceObjectiveRollback,
                                   settings.QueueNarration,
                                   settings.PreventMusicCrossfadeEcho,
                                   settings.PreferWav,
                                   settings.Music,
                                   settings.Voice,
                                   settings.SFX,
                                   settings.Ambience,
                                   settings.EnableFades,
                                   settings.CrossfadeMs,
                                   settings.FadeOutMs,
                                   settings.FadeInMs,
                                   settings.MissionGlobal,
                                   settings.ObjectiveGlobal,
                                   settings.CodeGlobal,
                                   settings.ObjectiveOffset,
                                   settings.AutoAlignFirstObjective,
                                   settings.CodeSettlingMs,
                                   settings.RetryIntervalMs,
                                   settings.RetryWindowMs,
                                   settings.PauseWithGame,
                                   settings.FollowGameVolume,
                                   settings.MissionMix};
    // The index is printed on failure because the arrays carry no names; 4, for instance, is
    // MissionEndGraceMs.
    for (std::size_t i = 0; i < sizeof actual / sizeof actual[0]; ++i) EXPECT_EQ(actual[i], expected[i]) << i;
    // The mission code is logged even when there is no ini file.
    EXPECT_EQ(log_text(), "CONFIG mission code: AUTO\n");
}

struct ClampCase {
    const char* section;
    const char* line;
    // A pointer to member lets one loop check any of the integer settings.
    std::int32_t Settings::*field;
    std::int32_t expected;
};

TEST_F(SettingsTest, ValuesAreNormalisedByKind)
{
    // There are several kinds of key. Times, volumes and the objective offset move to the nearest
    // end of their range: PollMs=0 gives 25 and 9999 gives 500. Script globals go back to their
    // default instead, so MissionGlobal=16000 stays but 16001 gives 409, while 0 is a valid
    // global. Some switches, such as PreferWav, become 1 for any value but 0, even a negative one;
    // AutoPlay and EnableFades keep the number as read, so 7 stays 7.
    const ClampCase cases[] = {
        {"Audio", "PollMs=0", &Settings::PollMs, 25},
        {"Audio", "PollMs=-20", &Settings::PollMs, 25},
        {"Audio", "PollMs=9999", &Settings::PollMs, 500},
        {"Audio", "PollMs=120", &Settings::PollMs, 120},
        {"Audio", "MissionEndGraceMs=0", &Settings::MissionEndGraceMs, 1500},
        {"Audio", "MissionEndGraceMs=99999", &Settings::MissionEndGraceMs, 20000},
        {"Audio", "AutoPlay=7", &Settings::AutoPlay, 7},
        {"Volumes", "Music=-1", &Settings::Music, 0},
        {"Volumes", "Music=5000", &Settings::Music, 1000},
        {"Formats", "PreferWav=7", &Settings::PreferWav, 1},
        {"Formats", "PreferWav=0", &Settings::PreferWav, 0},
        {"Transitions", "EnableFades=7", &Settings::EnableFades, 7},
        {"Transitions", "CrossfadeMs=20000", &Settings::CrossfadeMs, 15000},
        {"Advanced", "MissionGlobal=-1", &Settings::MissionGlobal, 409},
        {"Advanced", "MissionGlobal=16001", &Settings::MissionGlobal, 409},
        {"Advanced", "MissionGlobal=16000", &Settings::MissionGlobal, 16000},
        {"Advanced", "ObjectiveGlobal=-7", &Settings::ObjectiveGlobal, 9903},
        {"Advanced", "CodeGlobal=20000", &Settings::CodeGlobal, 9905},
        {"Advanced", "CodeGlobal=0", &Settings::CodeGlobal, 0},
        {"Advanced", "ObjectiveOffset=9", &Settings::ObjectiveOffset, 5},
        {"Advanced", "ObjectiveOffset=-3", &Settings::ObjectiveOffset, 0},
        {"Sync", "RetryIntervalMs=1", &Settings::RetryIntervalMs, 100},
        {"Sync", "RetryWindowMs=1", &Settings::RetryWindowMs, 500},
        {"Sync", "RetryWindowMs=70000", &Settings::RetryWindowMs, 60000},
        {"Sync", "CodeSettlingMs=-1", &Settings::CodeSettlingMs, 0},
        {"Sync", "AutoAlignFirstObjective=3", &Settings::AutoAlignFirstObjective, 1},
        {"Game", "PauseWithGame=0", &Settings::PauseWithGame, 0},
        {"Game", "PauseWithGame=5", &Settings::PauseWithGame, 1},
        {"Game", "FollowGameVolume=0", &Settings::FollowGameVolume, 0},
        {"Game", "FollowGameVolume=-2", &Settings::FollowGameVolume, 1},
        {"Game", "MissionMix=0", &Settings::MissionMix, 0},
        {"Game", "MissionMix=9", &Settings::MissionMix, 1},
    };
    for (const ClampCase& c : cases) {
        // Without the reset, a value left by the case before could hide a key that was not read.
        reset_settings();
        load(std::string("[") + c.section + "]\n" + c.line + "\n");
        EXPECT_EQ(settings.*c.field, c.expected) << c.line;
    }
}

TEST_F(SettingsTest, GarbageValuesFollowTheProfileFunctions)
{
    // A number followed by text reads as the number; text that is no number
    // reads as 0, which the clamps then move into range.
    load("[Audio]\nPollMs=80ms\nMissionEndGraceMs=soon\n[Volumes]\nMusic=  300  \n");
    EXPECT_EQ(settings.PollMs, 80);
    // "soon" reads as 0 and is raised to the minimum of 1500; it does not fall back to the default
    // of 5000, which applies only when the key is missing.
    EXPECT_EQ(settings.MissionEndGraceMs, 1500);
    EXPECT_EQ(settings.Music, 300);
}

TEST_F(SettingsTest, TextsAreCutToSevenCharactersAndAutoIsCaseSensitive)
{
    // Code keeps its lower-case spelling, in the setting and in the log line, and is not turned
    // into AUTO. FallbackCode loses the last three of its ten letters.
    load("[Audio]\nCode=auto\nFallbackCode=ABCDEFGHIJ\n");
    EXPECT_STREQ(settings.Code, "auto");
    EXPECT_STREQ(settings.FallbackCode, "ABCDEFG");
    EXPECT_EQ(log_text(), "CONFIG mission code: auto\n");
}

TEST_F(SettingsTest, MissionOffsetsAreReadAtEveryLookup)
{
    // -99 stands for "no entry", with or without a file, which keeps it apart from 0 and -1, both
    // valid offsets. The values are not clamped: 6 comes back as 6, although ObjectiveOffset stops
    // at 5.
    EXPECT_EQ(lookup_mission_offset("AB12x"), -99);
    write_file("KAVRI_SoundTether.ini", "[MissionOffsets]\nAB12x=0\nCD34y=6\nEF56z=-1\n");
    EXPECT_EQ(lookup_mission_offset("AB12x"), 0);
    EXPECT_EQ(lookup_mission_offset("CD34y"), 6);
    EXPECT_EQ(lookup_mission_offset("EF56z"), -1);
    EXPECT_EQ(lookup_mission_offset("GH78w"), -99);
    write_file("KAVRI_SoundTether.ini", "[MissionOffsets]\nAB12x=2\n");
    // The file changed and nothing was reloaded in between, so the new value shows that lookups do
    // not use a stored copy.
    EXPECT_EQ(lookup_mission_offset("AB12x"), 2);
}
