/*
 * Checks which file on disk answers a lookup, at three levels: find for one full name,
 * find_stage_track for a cue in both formats, and find_file_in_tree for a single folder tree. The
 * tests put files under game_dir, set the codes and compare the returned path, which has the game
 * folder in front and backslashes as separators. Tables of cases share one game folder and one
 * lookup cache, so a loop that changes the files or the codes between equal lookups must reset the
 * cache, or an answer stored for an earlier row could stand in for a search. Where the result
 * alone cannot show how it came about, the tests count cache stores or file calls.
 */
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "lookup/lookup_cache.h"
#include "lookup/lookup_state.h"
#include "lookup/track_search.h"
#include "lookup_fixture.h"
#include "runtime/settings.h"
#include "runtime/text.h"
#include "tracking/mission_tracker.h"
#include "tracking/tracking_state.h"

namespace fs = std::filesystem;

namespace {

// One row of the precedence table. Rows are filled by position, so a change in the order of the
// fields must be made in each row too.
struct Layout {
    const char* what;
    std::vector<std::string> files;    // relative to the game folder
    std::vector<std::string> folders;  // empty folders
    const char* expected;              // relative path found, or nullptr
};

}  // namespace

// Starts each test with Code MYMIS and no FallbackCode, so that a lookup searches one code folder
// unless the test sets other codes. The codes are set after the base class's set-up, so they have
// the last word.
class TrackSearchTest : public LookupTest {
protected:
    void SetUp() override
    {
        LookupTest::SetUp();
        set_codes("MYMIS", "");
    }

    // Changes the global settings and leaves the lookup cache alone; tests that switch codes
    // between lookups clear it themselves.
    static void set_codes(const char* code, const char* fallback)
    {
        copy_text(settings.Code, kSettingTextCapacity, code);
        copy_text(settings.FallbackCode, kSettingTextCapacity, fallback);
    }
};

// Which file answers the lookup for stage 3, "_.mp3", under code MYMIS.
TEST_F(TrackSearchTest, PrecedenceOfRootsPrefixesAndDepths)
{
    // Together the rows fix the order: root first, then prefix, then depth. A plain name in root 1
    // beats ST73_ in root 3, but within one root STD_ two levels down beats the plain name on top.
    // Among subfolders the walk goes depth first, so a/x is reached before b although it lies
    // deeper.
    const Layout layouts[] = {
        {"root 1", {"userfiles/SD/MYMIS/3_.mp3"}, {}, "userfiles/SD/MYMIS/3_.mp3"},
        {"root 2", {"GTA San Andreas User Files/SD/MYMIS/3_.mp3"}, {}, "GTA San Andreas User Files/SD/MYMIS/3_.mp3"},
        {"root 3", {"SD/MYMIS/3_.mp3"}, {}, "SD/MYMIS/3_.mp3"},
        {"root 4",
         {"userfiles/GTA San Andreas User Files/SD/MYMIS/3_.mp3"},
         {},
         "userfiles/GTA San Andreas User Files/SD/MYMIS/3_.mp3"},
        {"root 5", {"CLEO/SD/MYMIS/3_.mp3"}, {}, "CLEO/SD/MYMIS/3_.mp3"},
        {"earlier root wins",
         {"CLEO/SD/MYMIS/3_.mp3", "SD/MYMIS/3_.mp3", "GTA San Andreas User Files/SD/MYMIS/3_.mp3"},
         {},
         "GTA San Andreas User Files/SD/MYMIS/3_.mp3"},
        {"earlier root beats a prefix",
         {"userfiles/SD/MYMIS/3_.mp3", "SD/MYMIS/ST73_3_.mp3"},
         {},
         "userfiles/SD/MYMIS/3_.mp3"},
        {"ST73_ first",
         {"SD/MYMIS/3_.mp3", "SD/MYMIS/STD3_.mp3", "SD/MYMIS/STD_3_.mp3", "SD/MYMIS/ST73_3_.mp3"},
         {},
         "SD/MYMIS/ST73_3_.mp3"},
        {"STD_ second", {"SD/MYMIS/3_.mp3", "SD/MYMIS/STD3_.mp3", "SD/MYMIS/STD_3_.mp3"}, {}, "SD/MYMIS/STD_3_.mp3"},
        {"STD third", {"SD/MYMIS/3_.mp3", "SD/MYMIS/STD3_.mp3"}, {}, "SD/MYMIS/STD3_.mp3"},
        {"prefixed two levels down beats plain on top",
         {"userfiles/SD/MYMIS/3_.mp3", "userfiles/SD/MYMIS/a/b/STD_3_.mp3"},
         {},
         "userfiles/SD/MYMIS/a/b/STD_3_.mp3"},
        {"code folder beats its subfolders", {"SD/MYMIS/a/3_.mp3", "SD/MYMIS/3_.mp3"}, {}, "SD/MYMIS/3_.mp3"},
        {"depth first in listing order", {"SD/MYMIS/b/3_.mp3", "SD/MYMIS/a/x/3_.mp3"}, {}, "SD/MYMIS/a/x/3_.mp3"},
        {"two levels down is found", {"SD/MYMIS/a/b/3_.mp3"}, {}, "SD/MYMIS/a/b/3_.mp3"},
        {"three levels down is never found", {"SD/MYMIS/a/b/c/3_.mp3"}, {}, nullptr},
        {"dot folder never entered", {"SD/MYMIS/.hidden/3_.mp3", "SD/MYMIS/.x/y/3_.mp3"}, {}, nullptr},
        {"dot folder skipped, next sibling searched",
         {"SD/MYMIS/.a/3_.mp3", "SD/MYMIS/b/3_.mp3"},
         {},
         "SD/MYMIS/b/3_.mp3"},
        {"a directory named like the cue is no match", {}, {"SD/MYMIS/3_.mp3"}, nullptr},
        {"a directory named like the cue is entered", {"SD/MYMIS/3_.mp3/3_.mp3"}, {}, "SD/MYMIS/3_.mp3/3_.mp3"},
        {"the game folder itself is never searched", {"3_.mp3", "SD/3_.mp3", "MYMIS/3_.mp3"}, {}, nullptr},
        {"another code's folder is not searched", {"SD/OTHER/3_.mp3"}, {}, nullptr},
        {"folders and prefixes in any case", {"sd/mymis/std_3_.MP3"}, {}, "SD/MYMIS/STD_3_.mp3"},
        {"another stage's file is no match", {"SD/MYMIS/13_.mp3", "SD/MYMIS/3_loop.mp3"}, {}, nullptr},
    };
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.what);
        // Files left by the row before could win over this row's files, so each row starts from an
        // empty game folder.
        fs::remove_all(game_dir);
        fs::create_directories(game_dir);
        for (const std::string& f : layout.files) put(f);
        // Makes directories that hold no file, for the case where the cue's name belongs to a
        // folder: such a name must not count as a hit.
        for (const std::string& d : layout.folders) fs::create_directories(fs::path(game_dir) / d);
        // Each row asks for the same stage and name, so an answer kept from the row before would
        // hide what this layout gives.
        lookup.cache = LookupCache{};
        std::string found = find(3, "_.mp3");
        if (layout.expected) {
            // The returned path keeps the case the search built (code, prefix,
            // name) and the listing's spelling of subfolders.
            EXPECT_EQ(found, win(layout.expected));
        } else {
            EXPECT_EQ(found, "");
        }
    }
}

TEST_F(TrackSearchTest, StageNumberText)
{
    // The number is written in plain decimal without leading zeros, and a negative stage is
    // treated as 0: both -1 and INT32_MIN lead to 0_.mp3.
    const struct {
        std::int32_t stage;
        const char* file;
    } cases[] = {
        {3, "SD/MYMIS/3_.mp3"},  {16384, "SD/MYMIS/16384_.mp3"}, {0, "SD/MYMIS/0_.mp3"},
        {-1, "SD/MYMIS/0_.mp3"}, {INT32_MIN, "SD/MYMIS/0_.mp3"}, {INT32_MAX, "SD/MYMIS/2147483647_.mp3"},
    };
    put("SD/MYMIS/3_.mp3");
    put("SD/MYMIS/16384_.mp3");
    put("SD/MYMIS/0_.mp3");
    put("SD/MYMIS/2147483647_.mp3");
    // A decoy: if the sign were written into the name, stage -1 would find this file instead of
    // 0_.mp3.
    put("SD/MYMIS/-1_.mp3");
    // A decoy for stage 3, whose number must match as text and not by value.
    put("SD/MYMIS/03_.mp3");
    for (const auto& c : cases) {
        EXPECT_EQ(find(c.stage, "_.mp3"), win(c.file)) << c.stage;
    }
}

TEST_F(TrackSearchTest, MarkersAreBareNamesWithoutExtension)
{
    // find takes the whole name after the stage number, so "_stopall" matches 3_stopall and
    // neither 4_stopall.txt nor, for "_stop", 5_stop.mp3.
    put("SD/MYMIS/3_stopall");
    put("SD/MYMIS/4_stopall.txt");
    put("SD/MYMIS/5_stop.mp3");
    EXPECT_EQ(find(3, "_stopall"), win("SD/MYMIS/3_stopall"));
    EXPECT_EQ(find(4, "_stopall"), "");
    EXPECT_EQ(find(5, "_stop"), "");
    // A marker never answers for a cue: "_stop" asks for "_stop.mp3".
    char primary[kTrackPathCapacity] = "";
    // find_stage_track adds the extensions itself: it asks for 3_stopall.mp3 and 3_stopall.wav,
    // and the bare marker on disk answers neither.
    EXPECT_EQ(find_stage_track(3, "_stopall", tracking.tracker.settled_code, primary, nullptr), 0);
    EXPECT_EQ(find_stage_track(5, "_stop", tracking.tracker.settled_code, primary, nullptr), 1);
    EXPECT_EQ(std::string(primary), win("SD/MYMIS/5_stop.mp3"));
}

TEST_F(TrackSearchTest, PrimaryAndSecondaryFormats)
{
    // PreferWav only decides which format becomes primary when both exist. With one format present
    // that one is primary whatever the setting, and the secondary is emptied. With none the result
    // is 0, the primary keeps its old text and the secondary is emptied all the same.
    const struct {
        const char* what;
        bool mp3, wav;
        int prefer_wav;
        int result;
        const char* primary;    // nullptr: untouched
        const char* secondary;  // "" when emptied
    } cases[] = {
        {"both, PreferWav on", true, true, 1, 1, "SD/MYMIS/3_.wav", "SD/MYMIS/3_.mp3"},
        {"both, PreferWav off", true, true, 0, 1, "SD/MYMIS/3_.mp3", "SD/MYMIS/3_.wav"},
        {"only WAV, PreferWav off", false, true, 0, 1, "SD/MYMIS/3_.wav", ""},
        {"only WAV, PreferWav on", false, true, 1, 1, "SD/MYMIS/3_.wav", ""},
        {"only MP3, PreferWav on", true, false, 1, 1, "SD/MYMIS/3_.mp3", ""},
        {"only MP3, PreferWav off", true, false, 0, 1, "SD/MYMIS/3_.mp3", ""},
        {"none", false, false, 1, 0, nullptr, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(game_dir);
        fs::create_directories(game_dir);
        if (c.mp3) put("SD/MYMIS/3_.mp3");
        if (c.wav) put("SD/MYMIS/3_.wav");
        lookup.cache = LookupCache{};
        settings.PreferWav = c.prefer_wav;

        // Both buffers start with text of their own, so that "left alone" and "emptied" can be
        // told apart after the call.
        char primary[kTrackPathCapacity] = "old primary";
        char secondary[kTrackPathCapacity] = "old secondary";
        EXPECT_EQ(find_stage_track(3, "_", tracking.tracker.settled_code, primary, secondary), c.result);
        EXPECT_EQ(std::string(primary), c.primary ? win(c.primary) : std::string("old primary"));
        EXPECT_EQ(std::string(secondary), c.secondary[0] ? win(c.secondary) : std::string());

        // Without a secondary buffer the primary is the same.
        lookup.cache = LookupCache{};
        // Starts with the same text as primary did, so the comparison below also holds in the row
        // where nothing is found and neither buffer is written.
        char alone[kTrackPathCapacity] = "old primary";
        EXPECT_EQ(find_stage_track(3, "_", tracking.tracker.settled_code, alone, nullptr), c.result);
        EXPECT_STREQ(alone, primary);
    }
}

TEST_F(TrackSearchTest, FormatsAreLookedUpIndependentlyAndBothAlways)
{
    // The MP3 lies in the last root under MYMIS and the WAV in the first root under FALLB, so a
    // root or code settled by one format and reused for the other would miss a file.
    set_codes("MYMIS", "FALLB");
    put("CLEO/SD/MYMIS/sub/STD_7_loop.mp3");
    put("userfiles/SD/FALLB/7_loop.wav");
    // Makes the MP3 the primary and the first format asked, which the order of the cache entries
    // below depends on.
    settings.PreferWav = 0;
    char primary[kTrackPathCapacity] = "";
    char secondary[kTrackPathCapacity] = "";
    ASSERT_EQ(find_stage_track(7, "_loop", tracking.tracker.settled_code, primary, secondary), 1);
    EXPECT_EQ(std::string(primary), win("CLEO/SD/MYMIS/sub/STD_7_loop.mp3"));
    EXPECT_EQ(std::string(secondary), win("userfiles/SD/FALLB/7_loop.wav"));

    // The MP3, found first, does not spare the WAV's lookup: ".mp3" under
    // MYMIS, then ".wav" under MYMIS and FALLB.
    ASSERT_EQ(lookup.cache.store_count, 3u);
    // The entries are read by position: the cache starts empty and stores in the order of the
    // searches, misses included.
    EXPECT_STREQ(lookup.cache.entries[0].name, "_loop.mp3");
    EXPECT_STREQ(lookup.cache.entries[1].name, "_loop.wav");
    EXPECT_STREQ(lookup.cache.entries[1].code, "MYMIS");
    EXPECT_STREQ(lookup.cache.entries[2].code, "FALLB");
}

TEST_F(TrackSearchTest, StageZeroAsksForZero)
{
    put("SD/MYMIS/0_.mp3");
    put("SD/MYMIS/0_.wav");
    char primary[kTrackPathCapacity] = "";
    char secondary[kTrackPathCapacity] = "";
    EXPECT_EQ(find_stage_track(0, "_", tracking.tracker.settled_code, primary, secondary), 1);
    // The test does not set PreferWav, so the WAV as primary rests on the value the fixture
    // leaves.
    EXPECT_EQ(std::string(primary), win("SD/MYMIS/0_.wav"));
    // A negative stage asks for 0 here too, so -7 gets the files of stage 0 in both formats.
    EXPECT_EQ(find_stage_track(-7, "_", tracking.tracker.settled_code, primary, secondary), 1);
    EXPECT_EQ(std::string(secondary), win("SD/MYMIS/0_.mp3"));
}

// Which code folder answers, given the settings, the settled and the live code.
TEST_F(TrackSearchTest, ChoosingTheCode)
{
    // With Code "AUTO", in exactly that case, a valid settled code is used, else the live one, and
    // then a valid FallbackCode. A valid settled code shuts out the live one even when its folder
    // has no file. Any other Code must itself be valid: "MYMIS" without a file goes on to FALLB,
    // while "MYMI" ends the lookup before the fallback is considered.
    const struct {
        const char* what;
        const char* code;
        const char* fallback;
        const char* settled;
        const char* live;           // the code text in the game's memory
        const char* folder;         // where 3_.mp3 lies
        // The path carries the code as it was set and not as the folder is spelt: a settled
        // "sEtLd" finds the folder SETLD and returns sEtLd.
        const char* expected_code;  // the code folder it is found under, or nullptr
    } cases[] = {
        {"AUTO uses the settled code", "AUTO", "FALLB", "SETLD", "SD/LIVE1", "SETLD", "SETLD"},
        {"AUTO prefers settled over live", "AUTO", "", "SETLD", "SD/LIVE1", "LIVE1", nullptr},
        {"AUTO reads live while none settled", "AUTO", "FALLB", "", "SD/LIVE1", "LIVE1", "LIVE1"},
        {"AUTO reads live for an invalid settled code", "AUTO", "", "AB1", "SD\\LIVE1", "LIVE1", "LIVE1"},
        {"AUTO falls back when live fails", "AUTO", "FALLB", "", "SD/ABCDE", "FALLB", "FALLB"},
        {"AUTO, live code missing, FallbackCode found", "AUTO", "FALLB", "", "", "FALLB", "FALLB"},
        {"AUTO, nothing valid", "AUTO", "", "", "", "ABCDE", nullptr},
        {"AUTO, settled not found, FallbackCode tried", "AUTO", "FALLB", "SETLD", "", "FALLB", "FALLB"},
        {"AUTO keeps the code's case", "AUTO", "", "sEtLd", "", "SETLD", "sEtLd"},
        {"auto is not AUTO and not a code", "auto", "FALLB", "SETLD", "SD/LIVE1", "FALLB", nullptr},
        {"Auto is not AUTO", "Auto", "FALLB", "SETLD", "", "SETLD", nullptr},
        {"valid Code", "MYMIS", "FALLB", "SETLD", "SD/LIVE1", "MYMIS", "MYMIS"},
        {"valid Code ignores the settled code", "MYMIS", "", "SETLD", "SD/LIVE1", "SETLD", nullptr},
        {"valid Code falls back", "MYMIS", "FALLB", "", "", "FALLB", "FALLB"},
        {"invalid Code never falls back", "MYMI", "FALLB", "", "", "FALLB", nullptr},
        {"Code of six characters", "MYMIS1", "FALLB", "", "", "FALLB", nullptr},
        {"Code with a non-alphanumeric", "MY_IS", "FALLB", "", "", "FALLB", nullptr},
        {"invalid FallbackCode is not tried", "MYMIS", "FALL", "", "", "FALL", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(game_dir);
        // Each row has a single file, so a hit proves that its code was searched, and a miss that
        // it was not.
        put(std::string("SD/") + c.folder + "/3_.mp3");
        lookup.cache = LookupCache{};
        set_codes(c.code, c.fallback);
        // The settled code and the live text are written for every row, empty ones included, so
        // that none carries over from the row before.
        copy_text(tracking.tracker.settled_code, sizeof tracking.tracker.settled_code, c.settled);
        sim_set_code_text(9905, c.live);
        EXPECT_EQ(find(3, "_.mp3"),
                  c.expected_code ? win(std::string("SD/") + c.expected_code + "/3_.mp3") : std::string());
    }
}

TEST_F(TrackSearchTest, FallbackCodeEqualToTheCodeIsSearchedOnce)
{
    // No file exists yet, so every search misses and stores one entry; the store count is
    // therefore the number of codes searched. The two codes are compared with regard to case,
    // which is why "mymis" costs a second search.
    const struct {
        const char* fallback;
        std::uint32_t searches;
    } cases[] = {
        {"MYMIS", 1},  // the same code: searched once
        {"mymis", 2},  // equal but for case: both searched
        {"OTHER", 2},
        {"", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fallback);
        lookup.cache = LookupCache{};
        set_codes("MYMIS", c.fallback);
        EXPECT_EQ(find(3, "_.mp3"), "");
        EXPECT_EQ(lookup.cache.store_count, c.searches);
    }

    // Case does not matter to the folder, so the second search finds it.
    put("SD/MyMis/3_.mp3");
    lookup.cache = LookupCache{};
    // ZZZZZ has no folder, so the answer must come from the fallback; the path shows "mymis" as
    // set, though the folder on disk is MyMis.
    set_codes("ZZZZZ", "mymis");
    EXPECT_EQ(find(3, "_.mp3"), win("SD/mymis/3_.mp3"));
}

TEST_F(TrackSearchTest, AutoWithoutValidFallbackFindsNothingAndTouchesNoFile)
{
    set_codes("AUTO", "NO");
    // The file lies where a search for the invalid code "NO" would look, so an empty answer shows
    // that the code was refused and not merely that nothing was there.
    put("SD/NO/3_.mp3");
    EXPECT_EQ(find(3, "_.mp3"), "");
    // The codes are judged before the disk is touched: with none valid there is neither a file
    // call nor a cache entry.
    EXPECT_EQ(sim.file_calls.total(), 0u);
    EXPECT_EQ(lookup.cache.store_count, 0u);
}

// A subfolder is entered only while its path plus the name stays below 739
// characters, so no path is ever cut to name some other file.
TEST_F(TrackSearchTest, SubfolderPathLimit)
{
    const std::string a(250, 'a');
    const std::string b(250, 'b');
    // The game folder with its separator takes 25 characters and each long folder 251 with its
    // own: 25 + 251 + 251 = 527. Two folders are needed because common file systems limit a single
    // name to about 255 characters.
    const std::string top = kGame + a + "\\" + b + "\\";  // 527 characters
    ASSERT_EQ(top.size(), 527u);
    // sub = top + s + "\" ; sub + "3_.mp3" = 534 + |s|
    const std::string fits(204, 'f');     // 738: entered
    const std::string reaches(205, 'r');  // 739: not entered
    put(a + "/" + b + "/" + fits + "/3_.mp3");
    put(a + "/" + b + "/" + reaches + "/3_.mp3");

    char out[kTrackPathCapacity] = "";
    // Depth 1 allows the direct subfolders only, which is where both files lie. The top folder
    // holds no 3_.mp3 itself, so the hit must come from below it.
    ASSERT_EQ(find_file_in_tree(top.c_str(), "3_.mp3", out, 1), 1);
    EXPECT_EQ(std::string(out), top + fits + "\\3_.mp3");
    EXPECT_EQ(std::strlen(out), 738u);

    // With the shorter folder gone only the 739-character path is left. The miss that follows
    // shows that this folder is skipped, and not just listed after the other one.
    fs::remove_all(fs::path(game_dir) / a / b / fits);
    // A miss must leave the output buffer as it was, so it is filled with a text that can be
    // recognised afterwards.
    std::strcpy(out, "untouched");
    EXPECT_EQ(find_file_in_tree(top.c_str(), "3_.mp3", out, 1), 0);
    EXPECT_STREQ(out, "untouched");
}

TEST_F(TrackSearchTest, OverlongNamesAreCutNotOverrun)
{
    // Overlong names must behave as a plain miss does: result 0, primary kept, secondary emptied,
    // and an empty answer from find.
    const std::string suffix(300, 'x');
    char primary[kTrackPathCapacity] = "keep";
    char secondary[kTrackPathCapacity] = "x";
    EXPECT_EQ(find_stage_track(3, suffix.c_str(), tracking.tracker.settled_code, primary, secondary), 0);
    EXPECT_STREQ(primary, "keep");
    EXPECT_STREQ(secondary, "");
    EXPECT_EQ(find(3, suffix.c_str()), "");
}

TEST_F(TrackSearchTest, DepthArgument)
{
    put("SD/MYMIS/a/b/3_.mp3");
    // The folder is passed with its closing separator, because the file name is joined straight to
    // it.
    const std::string folder = kGame + "SD\\MYMIS\\";
    // The depth is the number of subfolder levels that may be entered. The file lies two levels
    // down, so 2 is the first value that reaches it and 3 changes nothing; -1 finds nothing, as 0
    // does.
    const struct {
        int depth;
        int result;
    } cases[] = {{-1, 0}, {0, 0}, {1, 0}, {2, 1}, {3, 1}};
    for (const auto& c : cases) {
        char out[kTrackPathCapacity] = "";
        EXPECT_EQ(find_file_in_tree(folder.c_str(), "3_.mp3", out, c.depth), c.result) << c.depth;
    }
    // Depth 0 asks for the file and lists nothing.
    sim.file_calls = SimFileCalls{};
    char out[kTrackPathCapacity] = "";
    EXPECT_EQ(find_file_in_tree(folder.c_str(), "4_.mp3", out, 0), 0);
    // The one query is for 4_.mp3 in the folder itself; with no level left to enter, a listing
    // would be wasted work.
    EXPECT_EQ(sim.file_calls.attribute_queries, 1u);
    EXPECT_EQ(sim.file_calls.listings, 0u);
}
