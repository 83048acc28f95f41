/*
 * Gives each fuzz input a fresh simulated process over one real temporary folder. The folder lasts
 * for the whole run, while fuzz_fresh_process resets the simulator and the core's state before
 * each input. Files written through fuzz_put stay between inputs until overwritten or the run
 * exits; only the log is removed each time.
 */
#include "fuzz_world.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "director/upkeep.h"
#include "platform/sim/sim_world.h"
#include "runtime/process_paths.h"
#include "support/channel_check.h"
#include "support/wav_writer.h"
#include "tools/replay/core_attach.h"
#include "worker/worker.h"

namespace fs = std::filesystem;

namespace {

void remove_game_dir()
{
    std::error_code ignored;
    fs::remove_all(fuzz_game_dir(), ignored);
}

}  // namespace

const std::string& fuzz_game_dir()
{
    // Never destroyed: the exit handler that removes the folder still reads it.
    static const std::string* dir = [] {
        fs::path folder = fs::temp_directory_path() / ("soundtether-fuzz-" + std::to_string(::getpid()));
        // Process ids are reused, so a folder of the same name may remain from a run that aborted,
        // which skips exit handlers.
        fs::remove_all(folder);
        fs::create_directories(folder);
        std::atexit(remove_game_dir);
        return new std::string(folder.string());
    }();
    return *dir;
}

void fuzz_fresh_process(std::uint32_t start_tick)
{
    sim_reset(fuzz_game_dir(), "C:\\Games\\GTA San Andreas\\gta_sa.exe", start_tick);
    sim_attach_core();
    reset_process_state();
    // Follows the reset, which puts the records back to their load-time values.
    build_process_paths();
    std::error_code ignored;
    fs::remove(fs::path(fuzz_game_dir()) / "KAVRI_SoundTether.log", ignored);
}

std::string fuzz_put(const std::string& relative, const std::uint8_t* data, std::size_t size)
{
    const fs::path path = fs::path(fuzz_game_dir()) / relative;
    fs::create_directories(path.parent_path());
    // The temporary stream closes at the end of this statement, so the bytes are written out
    // before the path is returned.
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    std::string windows = "C:\\Games\\GTA San Andreas\\" + relative;
    for (char& c : windows)
        if (c == '/') c = '\\';
    return windows;
}

std::string fuzz_wav(std::uint32_t frames, bool tone)
{
    // Unsigned 8-bit PCM rests at 128. The tone holds 108 for frames 0 to 8 and 148 for 9 to 17, a
    // period of 18 frames, about 444 Hz.
    std::string samples;
    for (std::uint32_t i = 0; i < frames; ++i)
        samples += static_cast<char>(tone ? 128 + ((i / 9) % 2 ? 20 : -20) : 128);
    return pcm_wav(1, 1, 8000, 8, samples);
}

void fuzz_require(const std::string& problem, const char* when)
{
    if (problem.empty()) return;
    std::fprintf(stderr, "\n*** %s: %s\n", when, problem.c_str());
    std::fflush(stderr);
    std::abort();
}

void fuzz_poll_until_idle(const volatile std::int32_t* channel_active, int polls, std::uint64_t step_ms)
{
    // The flag is read again before each poll, so an idle channel moves no time.
    for (int i = 0; i < polls && *channel_active; ++i) {
        sim_advance_to(sim.now_ms + step_ms);
        audio_upkeep();
        fuzz_require(check_channels(), "after a pass of the upkeep");
    }
}
