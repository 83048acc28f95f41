// Where a mission's mix file is looked for: the code folder of the first
// sound root that holds one, under the code a lookup searches first, then
// FallbackCode's when no root holds the first; directly in that folder only.
// A walk of the code folders notes it on the way, so a dispatch's lookups
// leave nothing to ask.
#include <filesystem>
#include <string>
#include <vector>

#include "director/stage_dispatch.h"
#include "lookup/lookup_state.h"
#include "lookup/mission_folder.h"
#include "lookup_fixture.h"
#include "runtime/settings.h"
#include "runtime/text.h"

class MissionFolderTest : public LookupTest {
protected:
    void SetUp() override
    {
        LookupTest::SetUp();
        copy_text(settings.Code, kSettingTextCapacity, "AUTO");
        copy_text(settings.FallbackCode, kSettingTextCapacity, "FALLB");
    }

    static std::string mix_file(const char* settled)
    {
        char out[kTrackPathCapacity] = "untouched";
        if (find_mission_mix_file(settled, out)) return out;
        EXPECT_STREQ(out, "untouched");
        return "";
    }
};

TEST_F(MissionFolderTest, TheFirstRootThatHoldsTheCodeFolderDecides)
{
    struct Case {
        const char* name;
        std::vector<std::string> files;  // relative to the game folder
        std::vector<std::string> folders;
        const char* code;      // the Code setting
        const char* settled;   // the tracker's settled code
        std::string expected;  // relative path of the file found, or ""
    };
    const char* mix = "KAVRI_SoundTether_Mix.ini";
    const std::string a = std::string("userfiles/SD/AB12x/") + mix;
    const Case cases[] = {
        {"in the first root's code folder", {a, "userfiles/SD/AB12x/1_.mp3"}, {}, "AUTO", "AB12x", a},
        {"a name in another case", {"userfiles/SD/AB12x/kavri_soundtether_mix.INI"}, {}, "AUTO", "AB12x", a},
        {"a later root's file is not the mission's",
         {"userfiles/SD/AB12x/1_.mp3", std::string("SD/AB12x/") + mix},
         {},
         "AUTO",
         "AB12x",
         ""},
        {"the first root that holds the folder, even a later one",
         {std::string("CLEO/SD/AB12x/") + mix},
         {},
         "AUTO",
         "AB12x",
         std::string("CLEO/SD/AB12x/") + mix},
        {"never in a subfolder", {std::string("userfiles/SD/AB12x/sub/") + mix}, {}, "AUTO", "AB12x", ""},
        {"a folder bearing the name is no file", {}, {a}, "AUTO", "AB12x", ""},
        {"no folder of the code: FallbackCode's",
         {std::string("SD/FALLB/") + mix},
         {},
         "AUTO",
         "AB12x",
         std::string("SD/FALLB/") + mix},
        {"the code's own folder without a file: not FallbackCode's",
         {"userfiles/SD/AB12x/1_.mp3", std::string("SD/FALLB/") + mix},
         {},
         "AUTO",
         "AB12x",
         ""},
        {"an explicit Code setting is the code searched",
         {std::string("SD/CD34y/") + mix},
         {},
         "CD34y",
         "AB12x",
         std::string("SD/CD34y/") + mix},
        {"a Code setting that is no code finds nothing", {std::string("SD/FALLB/") + mix}, {}, "auto", "AB12x", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restart_at(1000000);
        copy_text(settings.Code, kSettingTextCapacity, c.code);
        copy_text(settings.FallbackCode, kSettingTextCapacity, "FALLB");
        for (const std::string& file : c.files) put(file);
        for (const std::string& folder : c.folders) write_file(folder + "/x", "");
        EXPECT_EQ(mix_file(c.settled), c.expected.empty() ? "" : win(c.expected));
        // Asked again at once, the note answers: no call at all.
        sim.file_calls = SimFileCalls{};
        EXPECT_EQ(mix_file(c.settled), c.expected.empty() ? "" : win(c.expected));
        EXPECT_EQ(sim.file_calls.total(), 0u);
        for (const char* root : {"userfiles", "SD", "CLEO"}) std::filesystem::remove_all(game_dir + "/" + root);
    }
}

// The dispatch's walk of the mission's folder lists it anyway: what it saw
// answers, without or with the file, at no further cost; ten seconds later
// the file system is asked again.
TEST_F(MissionFolderTest, AWalkNotesTheFileForFree)
{
    put("userfiles/SD/AB12x/1_.mp3");
    dispatch_stage(1, "AB12x", 0);
    sim.file_calls = SimFileCalls{};
    EXPECT_EQ(mix_file("AB12x"), "");
    EXPECT_EQ(sim.file_calls.total(), 0u);

    put("userfiles/SD/AB12x/KAVRI_SoundTether_Mix.ini");
    sim_advance_to(sim.now_ms + 10000);
    sim.file_calls = SimFileCalls{};
    EXPECT_EQ(mix_file("AB12x"), win("userfiles/SD/AB12x/KAVRI_SoundTether_Mix.ini"));
    EXPECT_GT(sim.file_calls.attribute_queries, 0u);

    put("userfiles/SD/AB12x/2_.mp3");
    std::remove((game_dir + "/userfiles/SD/AB12x/KAVRI_SoundTether_Mix.ini").c_str());
    sim_advance_to(sim.now_ms + 1000);
    dispatch_stage(2, "AB12x", 0);
    sim.file_calls = SimFileCalls{};
    EXPECT_EQ(mix_file("AB12x"), "");
    EXPECT_EQ(sim.file_calls.total(), 0u);
}
