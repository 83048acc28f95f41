// Mission tracking and the cue director, fed the game's values pass by pass:
// the input is a start tick (4 bytes) and then one 16-byte record per pass
// of the main loop: the mission flag (1 byte, signed), the objective (4
// bytes), the 8 code bytes, how far virtual time moves before the pass (2
// bytes, milliseconds), the F10 and F11 keys (bits 0 and 1) and the game's
// pause and menu bytes (bits 2 and 3). The sound folder holds a cue of every
// kind under two codes and under the fallback code, so dispatch, the music
// pair, the narration queue, stop markers and the preview all run. After every pass the channels must be consistent;
// after the worker's shutdown nothing may be left open or allocated.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "director/upkeep.h"
#include "fuzz_world.h"
#include "platform/platform.h"
#include "platform/sim/sim_folders.h"
#include "platform/sim/sim_world.h"
#include "runtime/settings.h"
#include "support/channel_check.h"
#include "worker/worker.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kRecord = 16;

// The sound folders, made once: every cue kind of the naming rules.
void make_sound_folders()
{
    static bool made = false;
    if (made) return;
    made = true;
    std::ifstream in(ST_MP3_FIXTURE, std::ios::binary);
    const std::string mp3((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string short_wav = fuzz_wav(2000, true);
    const std::string long_wav = fuzz_wav(40000, true);
    const char* const kFiles[][2] = {
        {"1_.mp3", "mp3"},      {"1_loop.wav", "long"}, {"1_voice.wav", "short"},   {"1_amb_loop.wav", "short"},
        {"2.wav", "long"},      {"2_sfx.wav", "short"}, {"2_voice.mp3", "mp3"},     {"3_loop.mp3", "mp3"},
        {"3.mp3", "mp3"},       {"3_amb.wav", "long"},  {"4_fadeout", ""},          {"4.wav", "short"},
        {"5_voice_stop", ""},   {"5_stop", ""},         {"5_.wav", "short"},        {"6_stopall", ""},
        {"6_sfx_stop", ""},     {"6_amb_stop", ""},     {"ST73_7_loop.mp3", "mp3"}, {"sub/7_voice.wav", "short"},
        {"STD_8.wav", "short"}, {"9_.mp3", "mp3"},      {"9_.wav", "long"},         {"10_voice.wav", "long"},
        {"11.wav", "short"},    {"12.mp3", "mp3"},      {"13_sfx.mp3", "mp3"},
    };
    for (const char* code : {"userfiles/SD/AB12x", "SD/CD34y", "CLEO/SD/KAVRI"}) {
        for (const auto& f : kFiles) {
            const fs::path path = fs::path(fuzz_game_dir()) / code / f[0];
            fs::create_directories(path.parent_path());
            const std::string kind = f[1];
            std::ofstream(path, std::ios::binary) << (kind == "mp3"     ? mp3
                                                      : kind == "short" ? short_wav
                                                      : kind == "long"  ? long_wav
                                                                        : "");
        }
    }
    // Fades on, so crossfades and fade-outs run; a short poll interval.
    std::ofstream(fs::path(fuzz_game_dir()) / "KAVRI_SoundTether.ini")
        << "[Audio]\nPollMs=25\n[Transitions]\nEnableFades=1\nCrossfadeMs=300\nFadeOutMs=400\nFadeInMs=200\n"
           "[Playback]\nPreventMusicCrossfadeEcho=0\n[MissionOffsets]\nCD34y=0\n";
}

std::uint32_t le32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 4) return 0;
    make_sound_folders();
    fuzz_fresh_process(le32(data));
    // Nothing changes the sound folders during an input, so their listings
    // can be kept, as a scenario run keeps them.
    sim_keep_folder_listings(true);

    // The worker's own start-up: it takes its mutex, waits 750 ms, loads the
    // settings and logs its banner. An unload at 750 lets it shut down before
    // its loop; the passes below are its loop.
    SimEvent unload{};
    unload.kind = SimEventKind::end;
    unload.time_ms = 750;
    sim.events.push_back(unload);
    worker_main(nullptr);
    running = 1;

    PassKeys keys{};
    for (std::size_t at = 4; at + kRecord <= size; at += kRecord) {
        const std::uint8_t* r = data + at;
        sim_advance_to(sim.now_ms + (static_cast<std::uint64_t>(r[13]) | (static_cast<std::uint64_t>(r[14]) << 8)));
        sim_set_global(static_cast<std::uint32_t>(settings.MissionGlobal), static_cast<std::int8_t>(r[0]));
        sim_set_global(static_cast<std::uint32_t>(settings.ObjectiveGlobal), static_cast<std::int32_t>(le32(r + 1)));
        sim_set_code_text(static_cast<std::uint32_t>(settings.CodeGlobal),
                          std::string(reinterpret_cast<const char*>(r + 5), 8));
        sim.key_f10 = r[15] & 1;
        sim.key_f11 = (r[15] >> 1) & 1;
        sim_set_game_byte(kSimUserPauseAddress, (r[15] >> 2) & 1);
        sim_set_game_byte(kSimMenuActiveAddress, (r[15] >> 3) & 1);
        main_loop_pass(&keys);
        fuzz_require(check_channels(), "after a pass of the main loop");
    }

    stop_all_audio();  // the worker's shutdown
    fuzz_require(check_nothing_left_open(), "after stop_all_audio");
    return 0;
}
