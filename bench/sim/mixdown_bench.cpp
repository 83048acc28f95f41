// The mixdown's peak memory and time as a mission grows: a one-hour and a
// four-hour mission (bench_mission.h: looped music that changes every three
// minutes, looped ambience, a voice line every 30 seconds, effects) replayed
// without and with --mix. Each run is a child process, so its peak resident
// memory (max_rss_MiB, from wait4) is its own; what --mix adds is the
// difference between the two rows of one length. The mix should add the
// same few MB at any length.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "bench/sim/bench_mission.h"
#include "platform/sim/sim_disk.h"
#include "platform/sim/sim_multimedia.h"
#include "platform/sim/sim_state.h"
#include "tools/sim/run_with_outputs.h"

namespace fs = std::filesystem;

namespace {

const BenchMission& mission(int hours)
{
    static BenchMission one = make_bench_mission(3600000);
    static BenchMission four = make_bench_mission(4 * 3600000);
    return hours == 1 ? one : four;
}

// Replays the mission in a child process; false with the reason when the
// child failed.
bool run_child(const BenchMission& m, bool mix, struct rusage* usage, std::string* error)
{
    SimRunOptions options;
    options.scenario_path = (m.root / "scenario.txt").string();
    RunOutputs outputs;
    if (mix) outputs.mix_path = (m.root / "mix.wav").string();
    fs::remove(m.root / "KAVRI_SoundTether.log");
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0) {
        *error = "fork failed";
        return false;
    }
    if (child == 0) {
        std::string why;
        const int status = run_with_outputs(options, outputs, &why);
        if (status != 0) std::fprintf(stderr, "run_with_outputs: %s\n", why.c_str());
        // The world's private folders go now: _exit runs no exit handler,
        // and the parent's (the mission's removal) must not run here.
        sim = SimWorld{};
        std::fflush(nullptr);
        ::_exit(status);
    }
    int status = 0;
    if (::wait4(child, &status, 0, usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        *error = "the replay failed";
        return false;
    }
    if (mix) fs::remove(outputs.mix_path);
    return true;
}

void BM_Mixdown(benchmark::State& state)
{
    const int hours = static_cast<int>(state.range(0));
    const bool mix = state.range(1) != 0;
    const BenchMission& m = mission(hours);
    if (!m.ready) {
        state.SkipWithError(m.error.c_str());
        return;
    }
    struct rusage usage {};
    for (auto _ : state) {
        std::string error;
        const auto start = std::chrono::steady_clock::now();
        const bool ok = run_child(m, mix, &usage, &error);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (!ok) {
            state.SkipWithError(error.c_str());
            return;
        }
    }
    state.counters["max_rss_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_Mixdown)
    ->ArgNames({"hours", "mix"})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({4, 0})
    ->Args({4, 1})
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
