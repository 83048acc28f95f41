// The track lookup on a realistic sound-folder tree: a cached answer, a full
// miss, and one attempt of the stage dispatch with and without files. The tree is built in a temporary folder at start: five sound
// roots of which two exist, the code folder in one of them with three levels
// of subfolders and about 2000 files. Each run also reports the file-system
// calls one lookup made (fs_calls), which do not depend on the machine.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "director/stage_dispatch.h"
#include "director/upkeep.h"
#include "lookup/lookup_cache.h"
#include "lookup/lookup_state.h"
#include "lookup/track_search.h"
#include "platform/platform.h"
#include "platform/sim/sim_world.h"
#include "runtime/process_paths.h"
#include "runtime/settings.h"
#include "runtime/text.h"
#include "worker/worker.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kCueSuffixes[] = {"_", "_loop", "_voice", "_sfx", "_amb_loop", ""};

struct TreeShape {
    int top_files = 40, top_dirs = 6;  // the code folder
    int level1_files = 30, level1_dirs = 4;
    int level2_files = 20, level2_dirs = 3;
    int level3_files = 18;
};

int files_made = 0;

void make_files(const fs::path& folder, int count, int first_stage)
{
    fs::create_directories(folder);
    for (int i = 0; i < count; ++i) {
        const int stage = first_stage + i / 6;
        const char* suffix = kCueSuffixes[i % 6];
        std::ofstream(folder / (std::to_string(stage) + suffix + (i % 2 ? ".wav" : ".mp3")));
        ++files_made;
    }
}

// Stage numbers 1 to a few hundred, as a long mission's folder would hold.
void build_tree(const fs::path& game)
{
    const TreeShape s;
    fs::create_directories(game / "userfiles" / "SD" / "OTHER1");  // root 1: another mission only
    const fs::path code = game / "SD" / "KAVRI";                   // root 3: the code folder
    make_files(code, s.top_files, 1);
    for (int a = 0; a < s.top_dirs; ++a) {
        const fs::path l1 = code / ("part" + std::to_string(a));
        make_files(l1, s.level1_files, 1 + a * 40);
        for (int b = 0; b < s.level1_dirs; ++b) {
            const fs::path l2 = l1 / ("scene" + std::to_string(b));
            make_files(l2, s.level2_files, 100 + a * 20 + b);
            for (int c = 0; c < s.level2_dirs; ++c)
                make_files(l2 / ("take" + std::to_string(c)), s.level3_files, 200 + c);
        }
    }
}

struct World {
    fs::path game;
    World()
    {
        game = fs::temp_directory_path() / ("soundtether-lookup-bench-" + std::to_string(::getpid()));
        fs::remove_all(game);
        build_tree(game);
    }
    ~World() { fs::remove_all(game); }

    void reset() const
    {
        sim_reset(game.string(), "C:\\Games\\GTA San Andreas\\gta_sa.exe", 1000000);
        reset_process_state();
        build_process_paths();
        copy_text(settings.Code, kSettingTextCapacity, "KAVRI");
        copy_text(settings.FallbackCode, kSettingTextCapacity, "");
    }
};

const World& world()
{
    static const World w;
    return w;
}

// The worst case for the scan: a full table whose other 63 entries share the
// asked stage and code and differ only late in the name.
void fill_cache_around(std::int32_t stage)
{
    for (int i = 0; i < 63; ++i) {
        const std::string name = "_voice" + std::to_string(i) + ".mp3";
        lookup_cache_store(stage, "KAVRI", name.c_str(), "", 0, os_tick_count());
    }
}

void BM_CachedFound(benchmark::State& state)
{
    world().reset();
    fill_cache_around(204);
    char out[kTrackPathCapacity];
    if (!find_track(204, "_voice.mp3", "", out)) state.SkipWithError("the tree lacks its cue");
    sim.file_calls = SimFileCalls{};
    for (auto _ : state) {
        benchmark::DoNotOptimize(find_track(204, "_voice.mp3", "", out));
        benchmark::ClobberMemory();
    }
    state.counters["fs_calls"] = static_cast<double>(sim.file_calls.total());
}
BENCHMARK(BM_CachedFound);

void BM_CachedAbsent(benchmark::State& state)
{
    world().reset();
    fill_cache_around(99999);
    char out[kTrackPathCapacity];
    find_track(99999, "_.mp3", "", out);
    sim.file_calls = SimFileCalls{};
    for (auto _ : state) {
        benchmark::DoNotOptimize(find_track(99999, "_.mp3", "", out));
        benchmark::ClobberMemory();
    }
    state.counters["fs_calls"] = static_cast<double>(sim.file_calls.total());
}
BENCHMARK(BM_CachedAbsent);

// A stage that has no file: four walks of the tree in every root. Each
// iteration asks a stage never asked before, so the cache cannot answer.
void BM_FullMiss(benchmark::State& state)
{
    world().reset();
    char out[kTrackPathCapacity];
    std::int32_t stage = 100000;
    for (auto _ : state) benchmark::DoNotOptimize(find_track(stage++, "_.mp3", "", out));
    const SimFileCalls& c = sim.file_calls;
    const double n = static_cast<double>(state.iterations());
    state.counters["fs_calls"] = static_cast<double>(c.total()) / n;
    state.counters["attributes"] = static_cast<double>(c.attribute_queries) / n;
    state.counters["listings"] = static_cast<double>(c.listings) / n;
    state.counters["steps"] = static_cast<double>(c.listing_steps) / n;
    state.counters["tree_files"] = files_made;
}
BENCHMARK(BM_FullMiss)->Unit(benchmark::kMicrosecond);

void report_lookup_calls(benchmark::State& state)
{
    const SimFileCalls& c = sim.file_calls;
    const double n = static_cast<double>(state.iterations());
    state.counters["lookup_calls"] = static_cast<double>(c.attribute_queries + c.listings + c.listing_steps) / n;
    state.counters["attributes"] = static_cast<double>(c.attribute_queries) / n;
    state.counters["listings"] = static_cast<double>(c.listings) / n;
    state.counters["steps"] = static_cast<double>(c.listing_steps) / n;
}

// One attempt of the stage dispatch for a stage without any file: every name
// a stage may have, asked under one code and found nowhere.
void BM_DispatchMiss(benchmark::State& state)
{
    world().reset();
    std::int32_t stage = 100000;
    for (auto _ : state) dispatch_stage(stage++, "", 0);
    report_lookup_calls(state);
}
BENCHMARK(BM_DispatchMiss)->Unit(benchmark::kMicrosecond);

// One attempt for a stage whose music, voice and effect lie in the code
// folder (empty files: they fail to play, which costs a few opens besides).
void BM_DispatchFound(benchmark::State& state)
{
    world().reset();
    for (auto _ : state) {
        state.PauseTiming();
        lookup.cache = LookupCache{};
        stop_all_audio();
        state.ResumeTiming();
        dispatch_stage(3, "", 0);
    }
    report_lookup_calls(state);
}
BENCHMARK(BM_DispatchFound)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
