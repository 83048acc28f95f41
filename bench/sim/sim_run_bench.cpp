// One hour of a mission replayed in the simulator, without and with --mix,
// reported as simulated seconds per wall-clock second (goals, release build:
// 3600 without the mix, 200 with it).
//
// The mission is generated at start in a temporary folder: PollMs 50, a stage
// every 30 seconds, each with a voice line; a looped music track that
// crossfades to the next every six stages; looped ambience that changes every
// ten; an effect every third. The sounds are made with sox (and lame for the
// music) at the rates a mission folder mixes: 44100 Hz stereo MP3 music,
// 48000 Hz stereo and 22050 Hz mono WAV ambience, 22050 Hz mono voices (one
// in five an MP3), a 44100 Hz mono effect.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/sim/sim_world.h"
#include "tools/sim/sim_run.h"

namespace fs = std::filesystem;

namespace {

constexpr int kStages = 120;
constexpr std::uint64_t kEndMs = 3600000;

struct Mission {
    bool ready = false;
    std::string error;
    fs::path root;
};

bool run(const std::string& command)
{
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

void link_or_copy(const fs::path& from, const fs::path& to)
{
    std::error_code ec;
    fs::create_hard_link(from, to, ec);
    if (ec) fs::copy_file(from, to, fs::copy_options::overwrite_existing);
}

Mission make_mission()
{
    Mission m;
    char pattern[] = "/tmp/soundtether-bench-XXXXXX";
    if (!::mkdtemp(pattern)) {
        m.error = "cannot make a temporary folder";
        return m;
    }
    m.root = pattern;
    const fs::path raw = m.root / "raw";
    const fs::path cues = m.root / "userfiles" / "SD" / "BENCH";
    fs::create_directories(raw);
    fs::create_directories(cues);
    auto at = [&](const std::string& name) { return "'" + (raw / name).string() + "'"; };

    bool ok = true;
    // Music: three 40-second loops of a two-note interval, one note on each
    // side, 44100 Hz stereo, 128 kbit/s MP3.
    const char* notes[] = {"sine 220 sine 330", "sine 196 sine 294", "sine 175 sine 262"};
    for (int i = 0; i < 3 && ok; ++i)
        ok = run("sox -q -n -r 44100 -c 2 -b 16 " + at("m.wav") + " synth 40 " + notes[i] + " tremolo 0.5 40 gain -n -6") &&
             run("lame --quiet -b 128 " + at("m.wav") + " " + at("music" + std::to_string(i) + ".mp3"));
    // Ambience, voices, an effect.
    ok = ok && run("sox -q -n -r 48000 -c 2 -b 16 " + at("amb0.wav") + " synth 12 brownnoise lowpass 600 gain -n -12");
    ok = ok && run("sox -q -n -r 22050 -c 1 -b 16 " + at("amb1.wav") + " synth 9 pinknoise highpass 1500 gain -n -18");
    for (int i = 0; i < 4 && ok; ++i)
        ok = run("sox -q -n -r 22050 -c 1 -b 16 " + at("voice" + std::to_string(i) + ".wav") + " synth " +
                 std::to_string(3 + i) + " sine " + std::to_string(200 + 40 * i) + ":" + std::to_string(500 + 60 * i) +
                 " tremolo 5 60 gain -n -6");
    ok = ok && run("lame --quiet -b 48 --add-id3v2 " + at("voice0.wav") + " " + at("voice.mp3"));
    ok = ok && run("sox -q -n -r 44100 -c 1 -b 16 " + at("sfx.wav") + " synth 0.5 square 110 gain -n -10");
    if (!ok) {
        m.error = "sox or lame failed (scripts/install-deps.sh host installs them)";
        return m;
    }

    for (int n = 1; n <= kStages; ++n) {
        const std::string s = std::to_string(n);
        if (n % 5 == 0) link_or_copy(raw / "voice.mp3", cues / (s + "_voice.mp3"));
        else link_or_copy(raw / ("voice" + std::to_string(n % 4) + ".wav"), cues / (s + "_voice.wav"));
        if (n % 6 == 1) link_or_copy(raw / ("music" + std::to_string(n / 6 % 3) + ".mp3"), cues / (s + "_loop.mp3"));
        if (n % 10 == 1) link_or_copy(raw / ("amb" + std::to_string(n / 10 % 2) + ".wav"), cues / (s + "_amb_loop.wav"));
        if (n % 3 == 0) link_or_copy(raw / "sfx.wav", cues / (s + "_sfx.wav"));
    }
    std::ofstream(m.root / "KAVRI_SoundTether.ini")
        << "[Audio]\nCode=AUTO\nPollMs=50\n[Transitions]\nEnableFades=1\n[Playback]\nPreventMusicCrossfadeEcho=0\n";
    std::ofstream scenario(m.root / "scenario.txt");
    scenario << "0 code SD/BENCH\n1000 mission 1\n";
    for (int k = 0; k < kStages; ++k) scenario << 1000 + 30000 * k << " objective " << k << "\n";
    scenario << kEndMs << " end\n";
    m.ready = true;
    return m;
}

const Mission& mission()
{
    static Mission m = make_mission();
    return m;
}

void BM_OneHourMission(benchmark::State& state)
{
    const Mission& m = mission();
    if (!m.ready) {
        state.SkipWithError(m.error.c_str());
        return;
    }
    SimRunOptions options;
    options.scenario_path = (m.root / "scenario.txt").string();
    if (state.range(0)) options.mix_path = (m.root / "mix.wav").string();
    double wall = 0;
    for (auto _ : state) {
        fs::remove(m.root / "KAVRI_SoundTether.log");
        std::string error;
        auto start = std::chrono::steady_clock::now();
        int status = sim_run(options, &error);
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (status != 0) {
            state.SkipWithError(error.c_str());
            return;
        }
    }
    state.counters["sim_s_per_s"] = static_cast<double>(kEndMs) / 1000.0 * static_cast<double>(state.iterations()) / wall;
    // Where the run's time goes without the mix: the track lookup's calls
    // into the simulated file system (each a real stat or directory read).
    state.counters["fs_calls"] = static_cast<double>(sim.file_calls.total());
    state.counters["listing_steps"] = static_cast<double>(sim.file_calls.listing_steps);
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    state.counters["max_rss_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
    if (state.range(0)) fs::remove(options.mix_path);
}
BENCHMARK(BM_OneHourMission)->ArgName("mix")->Arg(0)->Arg(1)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (mission().ready) fs::remove_all(mission().root);
    return 0;
}
