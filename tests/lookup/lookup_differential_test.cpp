// The walking search against the name-by-name search it replaced
// (literal_search.cpp), on many generated trees whose files come and go while
// time passes: every answer must be the same, and so must everything the
// lookup cache holds after every step.
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "literal_search.h"
#include "lookup/code_folder_walk.h"
#include "lookup/lookup_cache.h"
#include "lookup/lookup_state.h"
#include "lookup/stage_lookups.h"
#include "lookup/track_search.h"
#include "lookup_fixture.h"
#include "platform/sim/sim_faults.h"
#include "platform/sim/sim_folders.h"
#include "random_tree.h"
#include "runtime/settings.h"
#include "runtime/text.h"
#include "tracking/tracking_state.h"

namespace fs = std::filesystem;

namespace {

// The trees come in shards that run side by side.
constexpr int kShards = 4;
constexpr int kTreesPerShard = 12;
constexpr int kStepsPerTree = 50;

// What an ask gave: the result and every buffer it may write.
struct Answer {
    int result;
    std::string out;
    std::string secondary;
    bool operator==(const Answer& o) const { return result == o.result && out == o.out && secondary == o.secondary; }
};

std::ostream& operator<<(std::ostream& os, const Answer& a)
{
    return os << a.result << " '" << a.out << "' '" << a.secondary << "'";
}

// One question, asked the same way of either search.
struct Ask {
    enum Kind { track, stage_track, for_code } kind;
    std::int32_t stage;
    std::string name;  // suffix for stage_track
    std::string code;  // for_code
    bool with_secondary;
};

template <bool kLiteral>
Answer ask(const Ask& a)
{
    char out[kTrackPathCapacity] = "untouched";
    char secondary[kTrackPathCapacity] = "untouched too";
    Answer answer{};
    switch (a.kind) {
    case Ask::track:
        answer.result = kLiteral ? literal::find_track(a.stage, a.name.c_str(), tracking.tracker.settled_code, out)
                                 : find_track(a.stage, a.name.c_str(), tracking.tracker.settled_code, out);
        break;
    case Ask::stage_track: {
        char* second = a.with_secondary ? secondary : nullptr;
        answer.result = kLiteral
                            ? literal::find_stage_track(a.stage, a.name.c_str(), tracking.tracker.settled_code, out,
                                                        second)
                            : find_stage_track(a.stage, a.name.c_str(), tracking.tracker.settled_code, out, second);
        break;
    }
    case Ask::for_code:
        answer.result = kLiteral ? literal::find_track_for_code(a.stage, a.code.c_str(), a.name.c_str(), out)
                                 : find_track_for_code(a.stage, a.code.c_str(), a.name.c_str(), out);
        break;
    }
    answer.out = out;
    answer.secondary = secondary;
    return answer;
}

void expect_same_cache(const LookupCache& a, const LookupCache& b)
{
    ASSERT_EQ(a.store_count, b.store_count);
    for (unsigned i = 0; i < kLookupCacheEntries; ++i) {
        const LookupCacheEntry& x = a.entries[i];
        const LookupCacheEntry& y = b.entries[i];
        ASSERT_EQ(x.tick, y.tick) << "entry " << i;
        if (x.tick == 0) continue;
        EXPECT_EQ(x.stage, y.stage) << "entry " << i;
        EXPECT_EQ(x.found, y.found) << "entry " << i;
        EXPECT_STREQ(x.code, y.code) << "entry " << i;
        EXPECT_STREQ(x.name, y.name) << "entry " << i;
        EXPECT_STREQ(x.path, y.path) << "entry " << i;
    }
}

}  // namespace

class LookupDifferentialTest : public LookupTest, public ::testing::WithParamInterface<int> {
protected:
    // The literal search's own lookup cache, swapped in while it answers.
    LookupCache oracle_cache{};

    Answer ask_literal(const Ask& a)
    {
        std::swap(lookup.cache, oracle_cache);
        Answer answer = ask<true>(a);
        std::swap(lookup.cache, oracle_cache);
        return answer;
    }

    // Creates a file (or, with folder, a directory) if nothing stands in the way.
    void make(const std::string& relative, bool folder)
    {
        std::error_code ec;
        const fs::path path = fs::path(game_dir) / relative;
        fs::create_directories(folder ? path : path.parent_path(), ec);
        if (!folder && !ec && !fs::exists(path, ec)) std::ofstream(path, std::ios::binary) << "";
        sim_forget_folder_listings();
    }

    // Removes one file or folder (with what it holds) of those made.
    void remove_one(RandomTree& tree)
    {
        std::vector<fs::path> all;
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(game_dir, ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec))
            all.push_back(it->path());
        if (!all.empty()) fs::remove_all(all[static_cast<std::size_t>(tree.pick(static_cast<int>(all.size())))], ec);
        sim_forget_folder_listings();
    }

    void start(unsigned seed, const std::string& exe, RandomTree& tree)
    {
        fs::remove_all(game_dir);
        fs::create_directories(game_dir);
        sim_reset(game_dir, exe, seed % 5 == 0 ? 0xFFFFF000u : 1000000u);
        sim_attach_core();
        // Most trees are searched as a run searches them, from listings kept
        // until the folder changes; the others read the disk at every call.
        sim_keep_folder_listings(seed % 4 != 1);
        reset_process_state();
        build_process_paths();
        oracle_cache = LookupCache{};

        static const std::vector<std::string> codes = {"AUTO", "AUTO", "AB12x", "ab12x", "KAVRI", "bad"};
        static const std::vector<std::string> fallbacks = {"KAVRI", "KAVRI", "", "AB12x", "kavri", "Zz9Zz"};
        copy_text(settings.Code, kSettingTextCapacity, tree.one_of(codes).c_str());
        copy_text(settings.FallbackCode, kSettingTextCapacity, tree.one_of(fallbacks).c_str());
        settings.PreferWav = tree.pick(2);
        settings.RetryIntervalMs = 100 + tree.pick(1900);
        set_codes(tree);

        const int files = 5 + tree.pick(25);
        for (int i = 0; i < files; ++i) make(tree.cue_file(), false);
        const int folders = tree.pick(6);
        for (int i = 0; i < folders; ++i) make(tree.folder(), true);
    }

    static void set_codes(RandomTree& tree)
    {
        static const std::vector<std::string> settled = {"", "AB12x", "AB12x", "Zz9Zz", "KAVRI", "ab1"};
        static const std::vector<std::string> live = {"", "SD/AB12x", "SD/Zz9Zz", "SD\\KAVRI", "SD/ABCDE"};
        copy_text(tracking.tracker.settled_code, sizeof tracking.tracker.settled_code, tree.one_of(settled).c_str());
        sim_set_code_text(settings.CodeGlobal, tree.one_of(live));
    }

    Ask random_ask(RandomTree& tree, std::int32_t stage)
    {
        static const std::vector<std::string> suffixes = {"_", "_loop", "", "_voice", "_sfx", "_amb", "_amb_loop"};
        const std::vector<std::string> codes = {"AB12x", "KAVRI", "Zz9Zz", "ab12x", "ABCDEFGHIJ", tree.long_code()};
        Ask a{};
        a.stage = stage;
        switch (tree.pick(3)) {
        case 0:
            a.kind = Ask::track;
            a.name = tree.chance(0.1) ? "_.txt" : tree.name();
            break;
        case 1:
            a.kind = Ask::stage_track;
            a.name = tree.one_of(suffixes);
            a.with_secondary = tree.chance(0.8);
            break;
        default:
            a.kind = Ask::for_code;
            a.name = tree.name();
            a.code = tree.one_of(codes);
            break;
        }
        return a;
    }

    void compare(const Ask& a)
    {
        const Answer walked = ask<false>(a);
        const Answer literal = ask_literal(a);
        EXPECT_EQ(walked, literal) << "ask kind " << a.kind << " stage " << a.stage << " name '" << a.name << "' code '"
                                   << a.code << "'";
    }

    // Every name of a stage under one code from one walk, against the
    // literal search name by name, without any cache in front.
    void compare_walk(RandomTree& tree)
    {
        const std::int32_t stage = tree.stage();
        const std::vector<std::string> codes = {"AB12x", "KAVRI", "Zz9Zz", "ab12X", tree.long_code()};
        const std::string code = tree.one_of(codes);
        std::vector<const char*> names;
        for (const std::string& n : kStageNames) names.push_back(n.c_str());
        WalkAnswer answers[kWalkMaxNames];
        walk_code_folders(stage, code.c_str(), names.data(), static_cast<unsigned>(names.size()), answers);
        for (std::size_t i = 0; i < names.size(); ++i) {
            char out[kTrackPathCapacity] = "";
            const int found = literal::search_code_folders(stage, code.c_str(), names[i], out);
            EXPECT_EQ(answers[i].found, found) << stage << names[i] << " under " << code;
            EXPECT_EQ(std::string(answers[i].path), found ? std::string(out) : std::string())
                << stage << names[i] << " under " << code;
        }
    }
};

TEST_P(LookupDifferentialTest, EveryAnswerAndEveryCacheEntryMatchTheNameByNameSearch)
{
    for (int t = 0; t < kTreesPerShard; ++t) {
        const unsigned seed = 1000u + static_cast<unsigned>(GetParam() * kTreesPerShard + t);
        SCOPED_TRACE("seed " + std::to_string(seed));
        const bool long_names = seed % 2 == 0;
        // A long game folder makes some of the long subfolder paths reach the limit.
        const std::string exe = long_names ? "C:\\" + std::string(380 + seed % 120, 'G') + "\\gta_sa.exe"
                                           : "C:\\Games\\GTA San Andreas\\gta_sa.exe";
        const int room = static_cast<int>(kTrackPathCapacity - 1) - static_cast<int>(exe.size() - 10);
        RandomTree tree(seed, long_names, room);
        start(seed, exe, tree);
        for (int step = 0; step < kStepsPerTree && !HasFailure(); ++step) {
            SCOPED_TRACE("step " + std::to_string(step));
            switch (tree.pick(10)) {
            case 0: {
                // Time passes: around the lives of absent and found answers.
                const std::uint64_t interval = static_cast<std::uint64_t>(settings.RetryIntervalMs);
                const std::vector<std::uint64_t> steps = {0, 1, interval - 1, interval, 50, 400, 3000, 9999, 10000};
                sim_advance_to(sim.now_ms + tree.one_of(steps));
                break;
            }
            case 1:
                make(tree.cue_file(), false);
                break;
            case 2:
                if (tree.chance(0.5)) remove_one(tree);
                else make(tree.folder(), true);
                break;
            case 3:
                if (tree.chance(0.3)) {
                    set_codes(tree);
                } else if (tree.chance(0.5)) {
                    // Some folder can no longer be listed, or all can again.
                    static const std::vector<std::string> names = {"a", "b", "sub dir", "Music", "ab12x", "AB12x", "*"};
                    sim_heal();
                    if (tree.chance(0.7)) sim_fail(SimFault::listing, tree.one_of(names));
                }
                break;
            case 4:
            case 5: {
                // A dispatch: the stage's names asked many times in one moment.
                const std::int32_t stage = tree.stage();
                begin_stage_lookups(stage);
                const int asks = 3 + tree.pick(16);
                for (int i = 0; i < asks && !HasFailure(); ++i) {
                    compare(random_ask(tree, tree.chance(0.9) ? stage : tree.stage()));
                    // A long dispatch outlives some answers (on Windows, where time
                    // moves while it plays).
                    if (tree.chance(0.05)) sim_advance_to(sim.now_ms + (tree.chance(0.5) ? 99 : 10001));
                }
                end_stage_lookups();
                break;
            }
            case 6:
                compare_walk(tree);
                break;
            default:
                compare(random_ask(tree, tree.stage()));
                break;
            }
            expect_same_cache(lookup.cache, oracle_cache);
        }
        sim_heal();
        if (HasFailure()) return;
    }
}

INSTANTIATE_TEST_SUITE_P(Shards, LookupDifferentialTest, ::testing::Range(0, kShards));
