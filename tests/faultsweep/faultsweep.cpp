// soundtether-faultsweep: makes every platform call of a scenario fail in
// turn, in one process.
//
//   soundtether-faultsweep [--sim PATH] [--only N[:persistent]] SCENARIO WORK_DIR
//
// SCENARIO is a scenario folder (scenario.txt, the files it needs, and
// optionally `options` with --start-tick, --exe-path or --game-dir, as the
// soak keeps its rounds) or a scenario file whose folder stands for the
// game's. The sweep replays it once clean to
// count its platform calls (as --stats counts them), then once for every N
// from 1 to that count with the Nth call failing once, and once with every
// call from the Nth on failing. Each run replays in a fresh copy of the
// folder under WORK_DIR and must hold:
//   - every channel consistent after every pass (tests/support/channel_check);
//   - no "PLAY ..." or "STARTED ..." line for a sound the card does not start;
//   - nothing open or allocated after the shutdown;
//   - the run ends by itself (a run that takes longer than a minute fails).
// Each failing run is printed with the soundtether-sim command (PATH, if
// given) that replays it alone; --only runs that one run with the checks.
// Exit status: 0 every run held, 1 some did not, 2 usage error.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/sim/sim_countdown.h"
#include "platform/sim/sim_multimedia.h"
#include "platform/sim/sim_world.h"
#include "playback/audio_channel.h"
#include "playback/playback_state.h"
#include "support/channel_check.h"
#include "support/checked_replay.h"
#include "tools/replay/scenario.h"
#include "tools/replay/sim_run.h"

namespace fs = std::filesystem;

namespace {

constexpr unsigned kRunSeconds = 60;  // a run that is still going after this has hung

struct Scenario {
    fs::path folder;        // the scenario's folder
    fs::path game;          // the game folder: the scenario's unless options name another
    std::string file_name;  // the scenario file within it
    std::string exe_path = "C:\\Games\\GTA San Andreas\\gta_sa.exe";
    std::uint32_t start_tick = 1000000;
    std::string options;          // as soundtether-sim takes them, for the replay command
    fs::path work;                // the copy each run replays in
    bool changes_folder = false;  // it puts or removes files: each run needs a fresh copy
};

struct RunResult {
    std::string problem;       // empty: every check held
    std::uint64_t calls = 0;   // platform calls the run made
    std::uint64_t failed = 0;  // calls the countdown made fail
};

// What the watchdog prints when a run hangs: set before each run.
char hang_message[2048];

void on_hang(int)
{
    const ssize_t ignored = ::write(STDOUT_FILENO, hang_message, std::strlen(hang_message));
    (void)ignored;
    ::_exit(1);
}

std::string slurp(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool load_scenario(const std::string& argument, const fs::path& work, Scenario* s, std::string* error)
{
    const fs::path given(argument);
    if (fs::is_directory(given)) {
        s->folder = given;
        s->file_name = "scenario.txt";
    } else {
        s->folder = given.has_parent_path() ? given.parent_path() : fs::path(".");
        s->file_name = given.filename().string();
    }
    if (!fs::is_regular_file(s->folder / s->file_name)) {
        *error = "no scenario file at '" + (s->folder / s->file_name).string() + "'";
        return false;
    }
    s->game = s->folder;
    std::istringstream extra(slurp(s->folder / "options"));
    for (std::string word, value; extra >> word >> value;) {
        if (word == "--start-tick") s->start_tick = static_cast<std::uint32_t>(std::stoull(value));
        else if (word == "--exe-path") s->exe_path = value;
        else if (word == "--game-dir") s->game = value;
        else continue;
        s->options += " " + word + " '" + value + "'";
    }
    s->work = work;
    fs::remove_all(work);
    std::vector<SimEvent> events;
    if (!parse_scenario((s->folder / s->file_name).string(), &events, error)) return false;
    for (const SimEvent& e : events)
        if (e.kind == SimEventKind::put || e.kind == SimEventKind::remove) s->changes_folder = true;
    return true;
}

bool starts_with(const std::string& text, const char* prefix)
{
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

// The last source the card opened under an MCI alias, or (header not 0) the
// last waveOut device whose first buffer was a channel's header; -1 if none.
int latest_source(const std::string& name, std::uintptr_t header)
{
    for (std::size_t i = sim.sound.sources.size(); i-- > 0;) {
        const SimSoundSource& s = sim.sound.sources[i];
        if (header ? s.header == header : s.name == name) return static_cast<int>(i);
    }
    return -1;
}

// Whether the card started the source at time_ms and nothing silenced it
// before (an end at that same millisecond is an empty sound that played).
bool started_now(int source, std::uint64_t time_ms)
{
    bool started = false;
    for (const SimSoundEvent& e : sim.sound.events) {
        if (e.source != source) continue;
        if ((e.kind == SimSoundEventKind::start || e.kind == SimSoundEventKind::resume) && e.time_ms == time_ms)
            started = true;
        if (e.kind == SimSoundEventKind::stop || e.kind == SimSoundEventKind::close) started = false;
    }
    return started;
}

// A line of this pass that says a sound started, for a channel that holds
// that sound, must match a start on the card in this pass. (A sound that
// the same pass stopped again is no longer held and not asked about.)
std::string check_start_line(const std::string& line)
{
    if (!starts_with(line, "PLAY ") && !starts_with(line, "STARTED ")) return "";
    const std::size_t colon = line.find(": ");
    if (colon == std::string::npos) return "";
    const std::string path = line.substr(colon + 2);
    for (const AudioChannel* c : AllChannels) {
        if (!c->active || path != c->path) continue;
        // A waveOut sound is known by its ring's first header.
        const std::uintptr_t header = reinterpret_cast<std::uintptr_t>(&c->headers[0]);
        const int source = c->waveout != kNoHandle ? latest_source("", header) : latest_source(c->alias, 0);
        if (source < 0 || !started_now(source, sim.now_ms))
            return "'" + line + "' logged, but the card did not start " + (c->waveout ? "the device" : c->alias);
    }
    return "";
}

std::string check_start_lines(std::size_t* seen)
{
    std::string problem;
    while (problem.empty() && *seen < sim.trace.size()) {
        const std::size_t end = sim.trace.find('\n', *seen);
        const std::size_t tab = sim.trace.find('\t', *seen);
        problem = check_start_line(sim.trace.substr(tab + 1, end - tab - 1));
        *seen = end + 1;
    }
    return problem;
}

void fresh_copy(const Scenario& s)
{
    if (!s.changes_folder && fs::exists(s.work)) {
        fs::remove(s.work / "KAVRI_SoundTether.log");
        return;
    }
    fs::remove_all(s.work);
    fs::create_directories(s.work);
    fs::copy(s.game, s.work, fs::copy_options::recursive);
    fs::remove(s.work / "KAVRI_SoundTether.log");
}

// After every pass: the channels, and the lines the pass logged.
std::size_t lines_seen = 0;

std::string check_pass()
{
    std::string problem = check_channels();
    if (problem.empty()) problem = check_start_lines(&lines_seen);
    return problem;
}

// One replay as soundtether-sim runs it, checked after every pass.
RunResult run_checked(const Scenario& s, const std::string& fail_call)
{
    RunResult result;
    fresh_copy(s);
    std::vector<SimEvent> events;
    if (!parse_scenario((s.folder / s.file_name).string(), &events, &result.problem)) return result;

    sim_begin_replay(s.work.string(), s.exe_path, s.start_tick, std::move(events));
    sim.capture_trace = 1;
    if (!fail_call.empty()) sim_countdown_arm_text(fail_call);
    lines_seen = 0;
    const CheckedReplay replay = replay_checked(check_pass);
    if (!replay.ok) result.problem = "at " + std::to_string(replay.failed_ms) + " ms: " + replay.problem;
    result.calls = sim_call_total();
    result.failed = sim.countdown.failed;
    sim_reset(s.work.string(), s.exe_path, s.start_tick);
    return result;
}

std::string sim_program = "soundtether-sim";

std::string replay_command(const Scenario& s, const std::string& fail_call)
{
    return sim_program + " run --trace" + s.options + " --fail-call " + fail_call + " '" +
           (s.folder / s.file_name).string() + "'";
}

int usage(const char* message)
{
    std::fprintf(stderr,
                 "soundtether-faultsweep: %s\nusage: soundtether-faultsweep [--sim PATH] [--only N[:persistent]] "
                 "SCENARIO WORK_DIR\n",
                 message);
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string only;
    int i = 1;
    if (i + 1 < argc && std::strcmp(argv[i], "--sim") == 0) {
        sim_program = argv[i + 1];
        i += 2;
    }
    if (i + 1 < argc && std::strcmp(argv[i], "--only") == 0) {
        only = argv[i + 1];
        i += 2;
        SimCountdown spec;
        std::string why;
        if (!sim_countdown_parse(only, &spec, &why)) return usage(why.c_str());
    }
    if (argc - i != 2) return usage("a scenario and a work folder are needed");
    Scenario s;
    std::string error;
    if (!load_scenario(argv[i], fs::path(argv[i + 1]) / "game", &s, &error)) return usage(error.c_str());
    const std::string name = argv[i];
    ::signal(SIGALRM, on_hang);

    auto run = [&](const std::string& fail_call, RunResult* result) {
        std::snprintf(hang_message, sizeof hang_message,
                      "FAIL %s --fail-call %s: the run did not end in %u s\n  replay: %s\n", name.c_str(),
                      fail_call.empty() ? "(none)" : fail_call.c_str(), kRunSeconds,
                      replay_command(s, fail_call).c_str());
        ::alarm(kRunSeconds);
        *result = run_checked(s, fail_call);
        ::alarm(0);
        if (result->problem.empty()) return true;
        std::printf("FAIL %s --fail-call %s: %s\n  replay: %s\n", name.c_str(),
                    fail_call.empty() ? "(none)" : fail_call.c_str(), result->problem.c_str(),
                    replay_command(s, fail_call).c_str());
        std::fflush(stdout);
        return false;
    };

    const auto began = std::chrono::steady_clock::now();
    RunResult clean;
    if (!only.empty()) return run(only, &clean) ? 0 : 1;
    if (!run("", &clean)) return 1;

    int failures = 0;
    std::uint64_t quiet = 0;  // runs in which no call failed (the Nth was one that cannot)
    for (std::uint64_t n = 1; n <= clean.calls; ++n) {
        for (const char* mode : {"", ":persistent"}) {
            RunResult result;
            if (!run(std::to_string(n) + mode, &result)) ++failures;
            if (result.failed == 0) ++quiet;
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    std::printf("%s: %llu calls, %llu runs (%llu with no call failed), %d failed, %.1f s\n", name.c_str(),
                static_cast<unsigned long long>(clean.calls), static_cast<unsigned long long>(2 * clean.calls),
                static_cast<unsigned long long>(quiet), failures, seconds);
    return failures == 0 ? 0 : 1;
}
