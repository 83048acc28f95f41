// One hour of a mission replayed in the simulator, without and with --mix,
// reported as simulated seconds per wall-clock second (goals, release build:
// 3600 without the mix, 200 with it). The mission is bench_mission.h's.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "bench/sim/bench_mission.h"
#include "platform/sim/sim_world.h"
#include "tools/sim/run_with_outputs.h"

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kEndMs = 3600000;

const BenchMission& mission()
{
    static BenchMission m = make_bench_mission(kEndMs);
    return m;
}

void BM_OneHourMission(benchmark::State& state)
{
    const BenchMission& m = mission();
    if (!m.ready) {
        state.SkipWithError(m.error.c_str());
        return;
    }
    SimRunOptions options;
    options.scenario_path = (m.root / "scenario.txt").string();
    RunOutputs outputs;
    if (state.range(0)) outputs.mix_path = (m.root / "mix.wav").string();
    double wall = 0;
    for (auto _ : state) {
        fs::remove(m.root / "KAVRI_SoundTether.log");
        std::string error;
        auto start = std::chrono::steady_clock::now();
        int status = run_with_outputs(options, outputs, &error);
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (status != 0) {
            state.SkipWithError(error.c_str());
            return;
        }
    }
    state.counters["sim_s_per_s"] = static_cast<double>(kEndMs) / 1000.0 * static_cast<double>(state.iterations()) /
                                    wall;
    // Where the run's time goes without the mix: the track lookup's calls
    // into the simulated file system (each a real stat or directory read).
    state.counters["fs_calls"] = static_cast<double>(sim.file_calls.total());
    state.counters["listing_steps"] = static_cast<double>(sim.file_calls.listing_steps);
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    state.counters["max_rss_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
    if (state.range(0)) fs::remove(outputs.mix_path);
}
BENCHMARK(BM_OneHourMission)->ArgName("mix")->Arg(0)->Arg(1)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
