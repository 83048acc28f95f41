// What the lookups cost, and how long what one walk learned is believed:
// within one dispatch every name comes from one walk of each code's folders;
// after it, nothing of that walk answers again.
#include <cstdio>
#include <string>

#include "director/stage_dispatch.h"
#include "lookup/code_folder_walk.h"
#include "lookup/lookup_cache.h"
#include "lookup/lookup_state.h"
#include "lookup/stage_lookups.h"
#include "lookup/track_search.h"
#include "lookup_fixture.h"
#include "runtime/settings.h"
#include "runtime/text.h"

class StageLookupsTest : public LookupTest {
protected:
    void SetUp() override
    {
        LookupTest::SetUp();
        copy_text(settings.Code, kSettingTextCapacity, "MYMIS");
        copy_text(settings.FallbackCode, kSettingTextCapacity, "FALLB");
        settings.RetryIntervalMs = 750;
        sim.file_calls = SimFileCalls{};
    }
};

// One search for one name walks each code folder once for all four prefixes:
// an attribute query per root, one listing of each folder whose subfolders
// are searched, and for the folders two levels down one query per prefix
// (cheaper than listing them for so few names). The name-by-name search
// made each of these calls once per prefix.
TEST_F(StageLookupsTest, AMissWalksEachCodeFolderOnceForEveryPrefix)
{
    copy_text(settings.FallbackCode, kSettingTextCapacity, "");
    for (const char* file : {"1_.mp3", "2_.mp3", "ST73_4_.mp3", "sub/5_.mp3", "sub/deep/6_.mp3"})
        put(std::string("SD/MYMIS/") + file);
    sim.file_calls = SimFileCalls{};
    EXPECT_EQ(find(3, "_.mp3"), "");
    // ". .. 1_ 2_ ST73_4_ sub": six steps, the last finding no more; ". .. 5_ deep": four.
    EXPECT_EQ(sim.file_calls.attribute_queries, 5u + 4u);
    EXPECT_EQ(sim.file_calls.listings, 2u);
    EXPECT_EQ(sim.file_calls.listing_steps, 10u);

    // A found file costs the query that confirms it; below it only the
    // better prefixes are asked for, and the roots after its own not at all.
    sim.file_calls = SimFileCalls{};
    EXPECT_EQ(find(5, "_.mp3"), win("SD/MYMIS/sub/5_.mp3"));
    EXPECT_EQ(sim.file_calls.attribute_queries, 3u + 1u + 3u);
}

// A dispatch for a stage without any file asks twenty names under two codes:
// one walk per code, an attribute query per root when no code folder exists.
TEST_F(StageLookupsTest, ADispatchWalksEachCodeOnce)
{
    dispatch_stage(3, "", 0);
    EXPECT_EQ(sim.file_calls.attribute_queries, 10u);
    EXPECT_EQ(sim.file_calls.listings, 0u);
    EXPECT_NE(log_text().find("TRACK NOT YET FOUND"), std::string::npos);
    // Every name was still asked of the cache and stored, under both codes.
    EXPECT_EQ(lookup.cache.store_count, 40u);

    // With files, the same: the code folder listed once, however many names
    // the attempt acts on.
    put("SD/MYMIS/4_.mp3");
    put("SD/MYMIS/4_sfx.wav");
    put("SD/MYMIS/a/STD4_voice.mp3");
    put("SD/MYMIS/4_amb_stop");
    sim.file_calls = SimFileCalls{};
    dispatch_stage(4, "", 0);
    EXPECT_EQ(sim.file_calls.listings, 2u);                     // MYMIS and MYMIS\a
    EXPECT_EQ(sim.file_calls.attribute_queries, 5u + 4u + 5u);  // roots, confirmed files, FALLB's roots
}

// After the dispatch nothing of its walk answers: a file added between two
// dispatches of one moment is found by the next one, for a name the first
// walk saw absent but never asked.
TEST_F(StageLookupsTest, NothingOfAWalkOutlivesItsDispatch)
{
    begin_stage_lookups(3);
    EXPECT_EQ(find(3, "_.mp3"), "");
    end_stage_lookups();
    put("SD/MYMIS/3_loop.mp3");
    begin_stage_lookups(3);
    EXPECT_EQ(find(3, "_loop.mp3"), win("SD/MYMIS/3_loop.mp3"));
    // A stage begun again, even without its end, walks afresh.
    put("SD/MYMIS/3_voice.mp3");
    begin_stage_lookups(3);
    EXPECT_EQ(find(3, "_voice.mp3"), win("SD/MYMIS/3_voice.mp3"));
    end_stage_lookups();
    // Nor does a lookup outside any dispatch use it.
    put("SD/MYMIS/3_sfx.mp3");
    EXPECT_EQ(find(3, "_sfx.mp3"), win("SD/MYMIS/3_sfx.mp3"));
}

// A dispatch that lasts (time moves while MCI opens a file) believes its walk
// only as long as the cache would: absent for RetryIntervalMs, found for
// 10000 ms; then it walks again.
TEST_F(StageLookupsTest, AWalkIsBelievedAsLongAsTheCacheWouldBelieveIt)
{
    put("SD/MYMIS/3_voice.mp3");
    sim_advance_to(1000);
    begin_stage_lookups(3);
    EXPECT_EQ(find(3, "_.mp3"), "");
    EXPECT_EQ(find(3, "_voice.mp3"), win("SD/MYMIS/3_voice.mp3"));
    put("SD/MYMIS/3_loop.mp3");
    put("SD/MYMIS/3_sfx.mp3");
    std::remove((game_dir + "/SD/MYMIS/3_voice.mp3").c_str());
    sim_advance_to(1749);
    sim.file_calls = SimFileCalls{};
    EXPECT_EQ(find(3, "_loop.mp3"), "");  // the walk's answer, 749 ms old
    EXPECT_EQ(sim.file_calls.total(), 0u);
    sim_advance_to(1750);
    EXPECT_EQ(find(3, "_sfx.mp3"), win("SD/MYMIS/3_sfx.mp3"));  // walked again
    EXPECT_GT(sim.file_calls.total(), 0u);
    end_stage_lookups();
}

// Other stages, names no stage is looked up by, and a third code are each
// searched by themselves, with the same answers.
TEST_F(StageLookupsTest, WhatTheStageWalkDoesNotCoverIsSearchedByItself)
{
    put("SD/MYMIS/3_.txt");
    put("SD/MYMIS/4_.mp3");
    put("SD/THIRD/3_.mp3");
    begin_stage_lookups(3);
    EXPECT_EQ(find(3, "_.txt"), win("SD/MYMIS/3_.txt"));
    EXPECT_EQ(find(4, "_.mp3"), win("SD/MYMIS/4_.mp3"));
    char out[kTrackPathCapacity] = "";
    EXPECT_EQ(find_track_for_code(3, "OTHER", "_.mp3", out), 0);
    EXPECT_EQ(find_track_for_code(3, "THIRD", "_.mp3", out), 1);
    EXPECT_EQ(std::string(out), win("SD/THIRD/3_.mp3"));
    end_stage_lookups();
}
