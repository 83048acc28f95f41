// One pass of the main loop (every step but its sleep), idle and with all
// fourteen channels busy. Idle: the plugin has started, no mission runs and
// nothing plays. Busy: a mission runs and its stage has been served, and
// every channel loops a sound: MP3s through MCI on the music pair, the
// preview and half the event voices, WAVs through waveOut on the voice,
// effect and ambience channels and the other event voices. Virtual time
// stands still while it is measured, so nothing ends and every pass does the
// same work. Each run also reports the platform calls one pass makes.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "director/director_state.h"
#include "director/preview_hotkey.h"
#include "director/upkeep.h"
#include "platform/platform.h"
#include "platform/sim/sim_folders.h"
#include "platform/sim/sim_world.h"
#include "playback/audio_channel.h"
#include "playback/play_file.h"
#include "playback/playback_state.h"
#include "runtime/process_paths.h"
#include "runtime/settings.h"
#include "support/wav_writer.h"
#include "tools/replay/core_attach.h"
#include "tracking/mission_tracker.h"
#include "tracking/tracking_state.h"
#include "worker/worker.h"

namespace fs = std::filesystem;

namespace {

// Two seconds of a quiet 22050 Hz mono 16-bit tone.
void write_wav(const fs::path& path)
{
    std::string samples;
    for (std::uint32_t i = 0; i < 44100; ++i) samples += le16((i / 25) % 2 ? 2000 : 0xF830);
    std::ofstream(path, std::ios::binary) << pcm_wav(1, 1, 22050, 16, samples);
}

struct World {
    fs::path game;
    fs::path cues;
    World()
    {
        game = fs::temp_directory_path() / ("soundtether-pass-bench-" + std::to_string(::getpid()));
        fs::remove_all(game);
        cues = game / "userfiles" / "SD" / "BENCH";
        fs::create_directories(cues);
        write_wav(cues / "1_voice.wav");
        write_wav(cues / "loop.wav");
        fs::copy_file(fs::path(ST_SOURCE_DIR) / "tests" / "fixtures" / "tone_stereo_44k.mp3", cues / "loop.mp3");
    }
    ~World() { fs::remove_all(game); }
};

const World& world()
{
    static const World w;
    return w;
}

std::string cue(const char* name)
{
    return std::string("C:\\Games\\GTA San Andreas\\userfiles\\SD\\BENCH\\") + name;
}

// A started plugin, as the worker leaves it before its first pass.
void start_plugin()
{
    sim_reset(world().game.string(), "C:\\Games\\GTA San Andreas\\gta_sa.exe", 1000000);
    sim_attach_core();
    sim_keep_folder_listings(true);
    reset_process_state();
    build_process_paths();
    load_settings();
    tracking.tracker.stage_offset = settings.ObjectiveOffset;
}

void report_calls(benchmark::State& state, const SimFileCalls& files, const SimOtherCalls& other)
{
    const double n = static_cast<double>(state.iterations());
    state.counters["fs_calls"] = static_cast<double>(files.total()) / n;
    state.counters["mci"] = static_cast<double>(other.mci_commands) / n;
    state.counters["waveout"] = static_cast<double>(other.waveout_calls) / n;
}

void measure(benchmark::State& state, PassKeys* keys)
{
    sim.file_calls = SimFileCalls{};
    sim.other_calls = SimOtherCalls{};
    for (auto _ : state) main_loop_pass(keys);
    report_calls(state, sim.file_calls, sim.other_calls);
}

void BM_PassIdle(benchmark::State& state)
{
    start_plugin();
    PassKeys keys{};
    measure(state, &keys);
}
BENCHMARK(BM_PassIdle);

void BM_PassBusy(benchmark::State& state)
{
    start_plugin();
    PassKeys keys{};
    sim_set_code_text(settings.CodeGlobal, "SD/BENCH");
    sim_set_global(static_cast<std::uint32_t>(settings.MissionGlobal), 1);
    sim_set_global(static_cast<std::uint32_t>(settings.ObjectiveGlobal), 0);
    // Passes until stage 1 is taken and its voice line has started.
    for (int pass = 0; pass < 100 && !(tracking.retry.cue_started && tracking.tracker.current_stage == 1); ++pass) {
        main_loop_pass(&keys);
        os_sleep(static_cast<std::uint32_t>(settings.PollMs));
    }
    if (!tracking.retry.cue_started) {
        state.SkipWithError("the stage was never served");
        return;
    }

    const std::string wav = cue("loop.wav");
    const std::string mp3 = cue("loop.mp3");
    int started = play_file(&playback.music[0], mp3.c_str(), 1, settings.Music, -1) +
                  play_file(&playback.music[1], mp3.c_str(), 1, settings.Music, -1) +
                  play_file(&playback.preview, mp3.c_str(), 1, 1000, -1) +
                  play_file(&playback.voice, wav.c_str(), 1, settings.Voice, -1) +
                  play_file(&playback.sfx, wav.c_str(), 1, settings.SFX, -1) +
                  play_file(&playback.ambience, wav.c_str(), 1, settings.Ambience, -1);
    for (int i = 0; i < 8; ++i)
        started += play_file(&playback.events[i], (i % 2 ? wav : mp3).c_str(), 1, settings.Voice, -1);
    if (started != 14) {
        state.SkipWithError("not every channel started");
        return;
    }
    // The preview gives way to a running mission; here it stands for any
    // fourteenth sound, so the auto-off check finds it already off.
    director.preview_on = 0;
    measure(state, &keys);
    // Idle again, as the next benchmark's fresh process needs.
    stop_all_audio();
}
BENCHMARK(BM_PassBusy);

}  // namespace

BENCHMARK_MAIN();
