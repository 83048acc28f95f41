// A mission's own mix: the optional file KAVRI_SoundTether_Mix.ini that an
// author puts in the mission's code folder. Its [Mix] section sets the
// mission's share of each kind of cue, how far the music goes down while a
// voice sounds and how fast, and whether MP3 loops play seamlessly. The file
// comes with a downloaded mission, so it is read with the bounded profile
// calls and can do nothing but set these levels: unknown keys, values that
// are no numbers and values out of range are ignored or clamped, each said
// once in the log. The player's [Game] MissionMix=0 ignores every such file.
//
// The mix is read once when a mission's code settles (the cue director asks
// the lookup where the file lies at the first dispatch after that), never per
// pass. Until then, and without a file, the mix is neutral: every share 1000,
// nothing ducked, loops on their usual route, so nothing changes.
#pragma once

#include <cstdint>

#include "runtime/runtime_state.h"

constexpr const char* kMissionMixFileName = "KAVRI_SoundTether_Mix.ini";

// Its record is runtime.mix (runtime_state.h): the mix in effect.

// Back to the neutral mix, to be looked for again: a mission's code has
// settled (a new mission, or another code).
void forget_mission_mix();

// 1 while the mission's file has not been looked for since its code settled.
int mission_mix_pending();

// What the look found: path is the mission's mix file, or empty (or null)
// when its code folder holds none. A file is read and its mix put in effect
// with "MISSION MIX: <path> Music=<n> Voice=<n> SFX=<n> Ambience=<n>
// MusicUnderVoice=<n> DuckFadeMs=<n> SeamlessMp3Loops=<0|1>", after a line
// for each value or key it ignored or clamped; with MissionMix=0 the file is
// not read and the first one ignored is logged. No file: the neutral mix,
// nothing logged.
void take_mission_mix(const char* path);

// The key names of the file, in the order the summary line gives them.
struct MixKey {
    const char* key;
    std::int32_t MissionMix::*field;
    std::int32_t low;
    std::int32_t high;
};
constexpr MixKey kMixKeys[] = {
    {"Music", &MissionMix::Music, 0, 1000},
    {"Voice", &MissionMix::Voice, 0, 1000},
    {"SFX", &MissionMix::SFX, 0, 1000},
    {"Ambience", &MissionMix::Ambience, 0, 1000},
    {"MusicUnderVoice", &MissionMix::MusicUnderVoice, 0, 1000},
    {"DuckFadeMs", &MissionMix::DuckFadeMs, 0, 5000},
    {"SeamlessMp3Loops", &MissionMix::SeamlessMp3Loops, 0, 1},
};
