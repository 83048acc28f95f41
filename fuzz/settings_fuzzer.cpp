// The INI reader and the settings load: the input is KAVRI_SoundTether.ini,
// and the same bytes as a mission's KAVRI_SoundTether_Mix.ini. Every setting
// must come out within its range (flags excepted, which keep any value), the
// two code texts terminated within their buffers, every text read cut to its
// buffer, every key list cut to its buffer and ended within it, the mission's
// mix within its ranges after a bounded number of log lines, and the file
// never left open.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz_world.h"
#include "platform/platform.h"
#include "runtime/log.h"
#include "runtime/mission_mix.h"
#include "runtime/process_paths.h"
#include "runtime/runtime_state.h"
#include "runtime/settings.h"
#include "support/channel_check.h"

namespace {

std::string outside(const char* key, std::int32_t value, std::int32_t low, std::int32_t high)
{
    if (value >= low && value <= high) return "";
    return std::string(key) + " = " + std::to_string(value) + ", outside " + std::to_string(low) + ".." +
           std::to_string(high);
}

std::string check_settings()
{
    const Settings& s = settings;
    if (!std::memchr(s.Code, '\0', kSettingTextCapacity)) return "Code not terminated";
    if (!std::memchr(s.FallbackCode, '\0', kSettingTextCapacity)) return "FallbackCode not terminated";
    const struct {
        const char* key;
        std::int32_t value;
        std::int32_t low;
        std::int32_t high;
    } ranges[] = {
        {"PollMs", s.PollMs, 25, 500},
        {"MissionEndGraceMs", s.MissionEndGraceMs, 1500, 20000},
        {"PreventDuplicatePlayback", s.PreventDuplicatePlayback, 0, 1},
        {"PlainNumbersAsOneShots", s.PlainNumbersAsOneShots, 0, 1},
        {"DebounceObjectiveRollback", s.DebounceObjectiveRollback, 0, 1},
        {"QueueNarration", s.QueueNarration, 0, 1},
        {"PreventMusicCrossfadeEcho", s.PreventMusicCrossfadeEcho, 0, 1},
        {"PreferWav", s.PreferWav, 0, 1},
        {"Music", s.Music, 0, 1000},
        {"Voice", s.Voice, 0, 1000},
        {"SFX", s.SFX, 0, 1000},
        {"Ambience", s.Ambience, 0, 1000},
        {"CrossfadeMs", s.CrossfadeMs, 0, 15000},
        {"FadeOutMs", s.FadeOutMs, 0, 15000},
        {"FadeInMs", s.FadeInMs, 0, 15000},
        {"MissionGlobal", s.MissionGlobal, 0, 16000},
        {"ObjectiveGlobal", s.ObjectiveGlobal, 0, 16000},
        {"CodeGlobal", s.CodeGlobal, 0, 16000},
        {"ObjectiveOffset", s.ObjectiveOffset, 0, 5},
        {"AutoAlignFirstObjective", s.AutoAlignFirstObjective, 0, 1},
        {"PauseWithGame", s.PauseWithGame, 0, 1},
        {"FollowGameVolume", s.FollowGameVolume, 0, 1},
        {"CodeSettlingMs", s.CodeSettlingMs, 0, 3000},
        {"RetryIntervalMs", s.RetryIntervalMs, 100, 5000},
        {"RetryWindowMs", s.RetryWindowMs, 500, 60000},
    };
    for (const auto& r : ranges) {
        std::string problem = outside(r.key, r.value, r.low, r.high);
        if (!problem.empty()) return problem;
    }
    return "";
}

// Texts read into small buffers are cut to them and stay terminated.
std::string check_cut_texts()
{
    static const char* const kKeys[][2] = {{"Audio", "Code"}, {"Audio", "FallbackCode"}, {"MissionOffsets", "AB12x"}};
    for (const auto& key : kKeys) {
        for (std::uint32_t capacity : {1u, 2u, 6u, 8u}) {
            char buffer[9];
            std::memset(buffer, 'x', sizeof buffer);
            os_ini_string(key[0], key[1], "fallback", buffer, capacity, runtime.paths.ini_path);
            if (!std::memchr(buffer, '\0', capacity)) return std::string(key[1]) + " not cut to its buffer";
            if (buffer[capacity] != 'x') return std::string(key[1]) + " written past its buffer";
        }
    }
    return "";
}

// A key list fills at most its buffer and ends with two zeros within it.
std::string check_key_lists()
{
    for (const char* section : {"Mix", "Audio"}) {
        for (std::uint32_t capacity : {2u, 3u, 16u, 4096u}) {
            char buffer[4097];
            std::memset(buffer, 'x', sizeof buffer);
            os_ini_keys(section, buffer, capacity, runtime.paths.ini_path);
            if (buffer[capacity] != 'x') return std::string("[") + section + "] keys written past their buffer";
            // Names run up to a zero; an empty name ends the list.
            std::uint32_t at = 0;
            while (at < capacity && buffer[at] != '\0') {
                while (at < capacity && buffer[at] != '\0') ++at;
                ++at;
            }
            if (at >= capacity) return std::string("[") + section + "] keys not ended within their buffer";
        }
    }
    return "";
}

std::string check_mix(std::size_t lines_logged)
{
    for (const MixKey& key : kMixKeys) {
        const std::string problem = outside(key.key, runtime.mix.in_effect.*key.field, key.low, key.high);
        if (!problem.empty()) return "mix " + problem;
    }
    // A line per known key, eight unknown keys and one more, a line about
    // the section, the summary.
    if (lines_logged > 7 + 8 + 1 + 1 + 1) return "the mix file logged " + std::to_string(lines_logged) + " lines";
    return "";
}

// Log lines written so far (the log lies on the simulated disk).
std::size_t log_lines_written()
{
    std::size_t lines = 0;
    const OsHandle file = os_file_open_read(runtime.paths.log_path);
    if (file == kNoHandle) return 0;
    char chunk[4096];
    std::uint32_t got = 0;
    while (os_file_read(file, chunk, sizeof chunk, &got) && got > 0)
        for (std::uint32_t i = 0; i < got; ++i) lines += chunk[i] == '\n' ? 1u : 0u;
    os_file_close(file);
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz_fresh_process();
    fuzz_put("KAVRI_SoundTether.ini", data, size);
    load_settings();
    fuzz_require(check_settings(), "after load_settings");
    fuzz_require(check_cut_texts(), "reading texts into small buffers");
    // The offsets section is read again at every mission, under the code
    // the game gives; any value may come back, and nothing stays open.
    const char* const codes[] = {"AB12x", "KAVRI", "abcde", settings.Code, settings.FallbackCode};
    for (const char* code : codes) lookup_mission_offset(code);
    fuzz_require(check_key_lists(), "listing the keys of a section");
    fuzz_require(check_nothing_left_open(), "after reading the INI");

    // The same bytes as a mission's mix file, read as the plugin reads it.
    const std::string mix = fuzz_put("userfiles/SD/AB12x/KAVRI_SoundTether_Mix.ini", data, size);
    const std::size_t before = log_lines_written();
    take_mission_mix(mix.c_str());
    fuzz_require(check_mix(log_lines_written() - before), "after reading the mix file");
    fuzz_require(check_nothing_left_open(), "after reading the mix file");
    return 0;
}
