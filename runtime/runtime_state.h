// The runtime's process-wide state in one record: the plugin clock, the
// paths beside the host executable and the mission's mix in effect.
// RuntimeState{} is its value at load.
#pragma once

#include <cstdint>

constexpr unsigned kModuleDirCapacity = 512;
constexpr unsigned kFilePathCapacity = 640;

struct PluginClock {
    std::uint32_t paused_ms;  // paused time taken out so far, modulo 2^32
    std::uint32_t frozen_at;  // the tick count when the clock stopped
    std::int32_t frozen;      // 1 while the game holds the plugin paused
};

struct ProcessPaths {
    char module_dir[kModuleDirCapacity];  // folder of the host executable, ending with its separator
    char ini_path[kFilePathCapacity];     // module_dir + "KAVRI_SoundTether.ini"
    char log_path[kFilePathCapacity];     // module_dir + "KAVRI_SoundTether.log"
};

// The full share: a kind of cue at the player's own volume.
constexpr std::int32_t kFullShare = 1000;

// A mission's own mix (mission_mix.h), each field bearing its key's name.
// The defaults are the neutral mix.
struct MissionMix {
    std::int32_t Music = kFullShare;            // 0..1000: share of the player's Music volume
    std::int32_t Voice = kFullShare;            // 0..1000: voice lines and narration
    std::int32_t SFX = kFullShare;              // 0..1000: effects
    std::int32_t Ambience = kFullShare;         // 0..1000: ambience
    std::int32_t MusicUnderVoice = kFullShare;  // 0..1000: the music's share while a voice sounds
    std::int32_t DuckFadeMs = 300;              // 0..5000: how long the music takes to go down and back up
    std::int32_t SeamlessMp3Loops = 0;          // 0 or 1: MP3 loops through the plugin's own decoder first
};

struct MissionMixState {
    MissionMix in_effect;
    std::int32_t decided;         // 1 once the mission's file has been looked for since its code settled
    std::int32_t ignored_logged;  // one-shot: the MissionMix=0 line has been written
};

struct RuntimeState {
    PluginClock clock;    // running, with no paused time
    ProcessPaths paths;   // empty until build_process_paths
    MissionMixState mix;  // neutral, not looked for
};

extern RuntimeState runtime;
