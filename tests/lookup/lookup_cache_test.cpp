/*
 * Pins down how long the lookup cache answers for a track search, what its key is and which entry
 * a new answer takes. Tests put files into the simulated game folder, ask through
 * find_track_for_code or the searches above it, move the simulated clock, and ask again. Whether
 * an answer came from the cache shows in the count of file-system calls, which is zero for a
 * cached one, and lookup.cache is read directly to see where answers were stored. Tests that
 * restart or reset the process must call use_codes again before asking.
 */
#include <cstring>
#include <filesystem>
#include <string>

#include "lookup/lookup_cache.h"
#include "lookup/lookup_state.h"
#include "lookup/track_search.h"
#include "lookup_fixture.h"
#include "runtime/settings.h"
#include "runtime/text.h"
#include "tracking/tracking_state.h"

namespace fs = std::filesystem;

class LookupCacheTest : public LookupTest {
protected:
    // The base fixture goes first, so that the codes and interval set here are the ones each test
    // starts with.
    void SetUp() override
    {
        LookupTest::SetUp();
        use_codes();
    }

    static void use_codes()
    {
        copy_text(settings.Code, kSettingTextCapacity, "MYMIS");
        copy_text(settings.FallbackCode, kSettingTextCapacity, "");
        // This is also how long an absent answer lives, so the 299 and 300 ms edges in the tests
        // below depend on it.
        settings.RetryIntervalMs = 300;
    }

    // find_track_for_code, also reporting how many file-system calls it made.
    static std::string ask(std::int32_t stage, const char* code, const char* name, std::uint64_t* calls = nullptr)
    {
        // Zeroed before each search so that the total covers this one call, not the files touched
        // earlier in the test.
        sim.file_calls = SimFileCalls{};
        // A marker that must survive a miss: callers may rely on out being left alone when nothing
        // is found.
        char out[kTrackPathCapacity] = "untouched";
        const int found = find_track_for_code(stage, code, name, out);
        if (calls) *calls = sim.file_calls.total();
        if (!found) {
            EXPECT_STREQ(out, "untouched");
            return "";
        }
        return out;
    }

    // Takes a time counted from the start of the simulation, not a step forward; the tick count is
    // the starting tick plus this.
    static void at(std::uint64_t ms) { sim_advance_to(ms); }
};

TEST_F(LookupCacheTest, CachedAnswersTouchNoFile)
{
    put("SD/MYMIS/a/b/3_.mp3");
    std::uint64_t calls = 0;
    EXPECT_EQ(ask(3, "MYMIS", "_.mp3", &calls), win("SD/MYMIS/a/b/3_.mp3"));
    EXPECT_GT(calls, 0u);
    EXPECT_EQ(ask(3, "MYMIS", "_.mp3", &calls), win("SD/MYMIS/a/b/3_.mp3"));
    EXPECT_EQ(calls, 0u);

    EXPECT_EQ(ask(4, "MYMIS", "_.mp3", &calls), "");
    EXPECT_GT(calls, 0u);
    EXPECT_EQ(ask(4, "MYMIS", "_.mp3", &calls), "");
    EXPECT_EQ(calls, 0u);

    // Through find_track and find_stage_track as well.
    sim.file_calls = SimFileCalls{};
    char primary[kTrackPathCapacity] = "";
    char secondary[kTrackPathCapacity] = "";
    // Stage 3's "_.mp3" is already cached, so just the "_.wav" half has to be searched, and its
    // absence is stored as well. From then on the pair costs no file call.
    EXPECT_EQ(find_stage_track(3, "_", tracking.tracker.settled_code, primary, secondary), 1);
    EXPECT_EQ(find_stage_track(3, "_", tracking.tracker.settled_code, primary, secondary), 1);
    const std::uint64_t first_pair = sim.file_calls.total();
    EXPECT_EQ(find_stage_track(3, "_", tracking.tracker.settled_code, primary, secondary), 1);
    EXPECT_EQ(sim.file_calls.total(), first_pair);
    EXPECT_EQ(lookup.cache.store_count, 3u);  // 3 and 4 above, then "_.wav"
}

// Stored at 1000 with a life of 300 ms, the answer is 299 ms old at 1299 and still holds, though
// the file exists by then. At 1300 its age reaches 300 and the folders are searched again.
TEST_F(LookupCacheTest, AbsentAnswerExpiresAfterRetryInterval)
{
    std::uint64_t calls = 0;
    at(1000);
    EXPECT_EQ(ask(3, "MYMIS", "_.mp3"), "");
    put("SD/MYMIS/3_.mp3");
    at(1299);
    EXPECT_EQ(ask(3, "MYMIS", "_.mp3", &calls), "");
    EXPECT_EQ(calls, 0u);
    at(1300);
    EXPECT_EQ(ask(3, "MYMIS", "_.mp3", &calls), win("SD/MYMIS/3_.mp3"));
    EXPECT_GT(calls, 0u);
    // Not refreshed in place: the new answer took the next entry.
    EXPECT_EQ(lookup.cache.store_count, 2u);
    // The old absent entry keeps the same key as the new one, so a lookup has to pass over it by
    // age instead of stopping at the first key that matches.
    EXPECT_EQ(lookup.cache.entries[0].found, 0);
    EXPECT_EQ(lookup.cache.entries[1].found, 1);
}

// A found answer lasts 10000 ms whatever the retry interval: stored at 500, it holds at 10499 and
// is gone at 10500. Until then callers can be handed the path of a file that no longer exists.
TEST_F(LookupCacheTest, FoundAnswerOutlivesItsFileForTenSeconds)
{
    put("SD/MYMIS/3_.mp3");
    at(500);
    EXPECT_EQ(ask(3, "MYMIS", "_.mp3"), win("SD/MYMIS/3_.mp3"));
    fs::remove(fs::path(game_dir) / "SD/MYMIS/3_.mp3");
    at(10499);
    std::uint64_t calls = 0;
    EXPECT_EQ(ask(3, "MYMIS", "_.mp3", &calls), win("SD/MYMIS/3_.mp3"));
    EXPECT_EQ(calls, 0u);
    at(10500);
    EXPECT_EQ(ask(3, "MYMIS", "_.mp3", &calls), "");
    EXPECT_GT(calls, 0u);
}

// Reading an entry must not renew it. If the ask at 4999 restarted the life of the answer stored
// at 0, the one at 5000 would still come back empty.
TEST_F(LookupCacheTest, LifeFollowsRetryIntervalSetting)
{
    settings.RetryIntervalMs = 5000;
    EXPECT_EQ(ask(3, "MYMIS", "_.mp3"), "");
    put("SD/MYMIS/3_.mp3");
    at(4999);
    EXPECT_EQ(ask(3, "MYMIS", "_.mp3"), "");
    at(5000);
    EXPECT_EQ(ask(3, "MYMIS", "_.mp3"), win("SD/MYMIS/3_.mp3"));
}

// The simulated file system ignores case but the key does not, so "mymis" finds the same file
// through a search and an entry of its own, with the path spelled as asked.
TEST_F(LookupCacheTest, KeyIsStageCodeAndNameByteForByte)
{
    put("SD/MYMIS/3_.mp3");
    put("SD/OTHER/4_.mp3");
    EXPECT_EQ(ask(3, "MYMIS", "_.mp3"), win("SD/MYMIS/3_.mp3"));
    // Each differs in one part of the key: searched, not answered.
    std::uint64_t calls = 0;
    EXPECT_EQ(ask(3, "OTHER", "_.mp3", &calls), "");
    EXPECT_GT(calls, 0u);
    EXPECT_EQ(ask(3, "mymis", "_.mp3", &calls), win("SD/mymis/3_.mp3"));
    EXPECT_GT(calls, 0u);
    EXPECT_EQ(ask(3, "MYMIS", "_.MP3", &calls), win("SD/MYMIS/3_.MP3"));
    EXPECT_GT(calls, 0u);
    EXPECT_EQ(ask(4, "MYMIS", "_.mp3", &calls), "");
    EXPECT_GT(calls, 0u);
    // One store for each distinct key so far: 3/MYMIS, 3/OTHER, 3/mymis, 3 with "_.MP3", and
    // 4/MYMIS.
    EXPECT_EQ(lookup.cache.store_count, 5u);
    // And the absent answer under OTHER never answers for MYMIS, nor back.
    EXPECT_EQ(ask(3, "OTHER", "_.mp3", &calls), "");
    EXPECT_EQ(calls, 0u);
    EXPECT_EQ(ask(3, "MYMIS", "_.mp3", &calls), win("SD/MYMIS/3_.mp3"));
    EXPECT_EQ(calls, 0u);
    EXPECT_EQ(ask(4, "OTHER", "_.mp3", &calls), win("SD/OTHER/4_.mp3"));
    EXPECT_GT(calls, 0u);
}

// The miss under the main code is cached separately from the hit under the fallback. Both entries
// are needed for the second find to touch no file, since the main code is asked first each time.
TEST_F(LookupCacheTest, FallbackGetsItsOwnEntry)
{
    copy_text(settings.FallbackCode, kSettingTextCapacity, "FALLB");
    put("SD/FALLB/3_.mp3");
    EXPECT_EQ(find(3, "_.mp3"), win("SD/FALLB/3_.mp3"));
    ASSERT_EQ(lookup.cache.store_count, 2u);
    EXPECT_STREQ(lookup.cache.entries[0].code, "MYMIS");
    EXPECT_EQ(lookup.cache.entries[0].found, 0);
    EXPECT_STREQ(lookup.cache.entries[1].code, "FALLB");
    EXPECT_EQ(lookup.cache.entries[1].found, 1);
    sim.file_calls = SimFileCalls{};
    EXPECT_EQ(find(3, "_.mp3"), win("SD/FALLB/3_.mp3"));
    EXPECT_EQ(sim.file_calls.total(), 0u);
}

// The table is a ring of 64 entries indexed by the running store count, so the 65th store lands on
// entry 0 and the 66th on entry 1. Age and usefulness play no part in what is replaced.
TEST_F(LookupCacheTest, SixtyFifthStoreOverwritesEntryZero)
{
    put("SD/MYMIS/1_.mp3");
    for (std::int32_t stage = 1; stage <= 64; ++stage) ask(stage, "MYMIS", "_.mp3");
    ASSERT_EQ(lookup.cache.store_count, 64u);
    std::uint64_t calls = 0;
    EXPECT_EQ(ask(1, "MYMIS", "_.mp3", &calls), win("SD/MYMIS/1_.mp3"));
    EXPECT_EQ(calls, 0u);

    // Entry 0 is young and found, yet the 65th store takes it.
    EXPECT_EQ(ask(65, "MYMIS", "_.mp3"), "");
    EXPECT_EQ(lookup.cache.store_count, 65u);
    EXPECT_EQ(lookup.cache.entries[0].stage, 65);
    EXPECT_EQ(lookup.cache.entries[1].stage, 2);
    // Stage 1 was just pushed out, so it is searched again and its store in turn evicts stage 2
    // from entry 1.
    EXPECT_EQ(ask(1, "MYMIS", "_.mp3", &calls), win("SD/MYMIS/1_.mp3"));
    EXPECT_GT(calls, 0u);
    EXPECT_EQ(lookup.cache.entries[1].stage, 1);
    EXPECT_EQ(ask(2, "MYMIS", "_.mp3", &calls), "");
    EXPECT_GT(calls, 0u);
}

// A tick of 0 marks an unused entry, so an answer stored at that tick is recorded as 1. It is
// asked for again at 1 ms, when its age is 0.
TEST_F(LookupCacheTest, TickOfZeroIsStoredAsOne)
{
    restart_at(0);
    use_codes();
    put("SD/MYMIS/3_.mp3");
    ASSERT_EQ(os_tick_count(), 0u);
    EXPECT_EQ(ask(3, "MYMIS", "_.mp3"), win("SD/MYMIS/3_.mp3"));
    EXPECT_EQ(lookup.cache.entries[0].tick, 1u);
    // Not an empty entry: it answers a millisecond later.
    at(1);
    std::uint64_t calls = 0;
    EXPECT_EQ(ask(3, "MYMIS", "_.mp3", &calls), win("SD/MYMIS/3_.mp3"));
    EXPECT_EQ(calls, 0u);
}

// The clock starts 256 ms before the 32-bit tick wraps. At 299 ms the tick is 43, and 43 minus
// 0xFFFFFF00 in unsigned arithmetic is 299, so ages stay right only if they are taken as a
// difference and not by comparing ticks.
TEST_F(LookupCacheTest, AgesSurviveTheTickWrap)
{
    restart_at(0xFFFFFF00u);
    use_codes();
    put("SD/MYMIS/3_.mp3");
    EXPECT_EQ(ask(3, "MYMIS", "_.mp3"), win("SD/MYMIS/3_.mp3"));
    EXPECT_EQ(ask(4, "MYMIS", "_.mp3"), "");
    at(299);  // the tick count wrapped at 256 ms
    ASSERT_EQ(os_tick_count(), 43u);
    std::uint64_t calls = 0;
    EXPECT_EQ(ask(3, "MYMIS", "_.mp3", &calls), win("SD/MYMIS/3_.mp3"));
    EXPECT_EQ(ask(4, "MYMIS", "_.mp3", &calls), "");
    EXPECT_EQ(calls, 0u);
    at(300);
    EXPECT_EQ(ask(4, "MYMIS", "_.mp3", &calls), "");
    EXPECT_GT(calls, 0u);
    at(9999);
    EXPECT_EQ(ask(3, "MYMIS", "_.mp3", &calls), win("SD/MYMIS/3_.mp3"));
    EXPECT_EQ(calls, 0u);
    at(10000);
    EXPECT_EQ(ask(3, "MYMIS", "_.mp3", &calls), win("SD/MYMIS/3_.mp3"));
    // The file is still there, so the path alone cannot show the expiry; the file calls do.
    EXPECT_GT(calls, 0u);
}

TEST_F(LookupCacheTest, StoredPathOverwritesWhatOutHeld)
{
    put("SD/MYMIS/3_.mp3");
    ask(3, "MYMIS", "_.mp3");
    char out[kTrackPathCapacity];
    // Filling the buffer with non-zero bytes shows whether the cached path is copied with its
    // terminator. Without one, the string read back would run on into the z's.
    std::memset(out, 'z', sizeof out - 1);
    out[sizeof out - 1] = '\0';
    ASSERT_EQ(find_track_for_code(3, "MYMIS", "_.mp3", out), 1);
    EXPECT_EQ(std::string(out), win("SD/MYMIS/3_.mp3"));
}

// A name longer than 71 characters is stored cut, so the full name never equals it. Each ask then
// searches and stores again, which costs time and entries but still gives the right path.
TEST_F(LookupCacheTest, OverlongNamesAreCutAndNeverMatchAgain)
{
    const std::string name = "_" + std::string(75, 'n');  // 76 characters
    put("SD/MYMIS/3" + name);
    EXPECT_EQ(ask(3, "MYMIS", name.c_str()), win("SD/MYMIS/3" + name));
    EXPECT_EQ(std::strlen(lookup.cache.entries[0].name), 71u);
    std::uint64_t calls = 0;
    EXPECT_EQ(ask(3, "MYMIS", name.c_str(), &calls), win("SD/MYMIS/3" + name));
    EXPECT_GT(calls, 0u);
    EXPECT_EQ(lookup.cache.store_count, 2u);
}

TEST_F(LookupCacheTest, ResetEmptiesTheTable)
{
    put("SD/MYMIS/3_.mp3");
    ask(3, "MYMIS", "_.mp3");
    reset_process_state();
    // The search starts from the module folder, so the paths have to be rebuilt after the reset
    // for the last ask to find the file.
    build_process_paths();
    use_codes();
    EXPECT_EQ(lookup.cache.store_count, 0u);
    for (const LookupCacheEntry& e : lookup.cache.entries) EXPECT_EQ(e.tick, 0u);
    std::uint64_t calls = 0;
    EXPECT_EQ(ask(3, "MYMIS", "_.mp3", &calls), win("SD/MYMIS/3_.mp3"));
    EXPECT_GT(calls, 0u);
}
