// The director's process-wide state in one record: the music pair and its
// fade, the narration queue, the F10 preview and the music's duck.
// DirectorState{} is its value at load.
#pragma once

#include <cstdint>

enum FadeMode : std::int32_t {
    kFadeNone = 0,
    kFadeCross = 1,
    kFadeIn = 2,
    kFadeOut = 3,
};

struct MusicFade {
    std::uint8_t active;             // the per-pass step runs only while this is 1
    std::int32_t mode;               // FadeMode
    std::int32_t from_channel = -1;  // faded down (crossfade, fade-out); -1 = none
    std::int32_t to_channel = -1;    // faded up (crossfade, fade-in); -1 = none
    std::int32_t from_volume;        // volume of from_channel when the fade began
    std::int32_t to_volume;          // volume to_channel reaches: the Music setting
    std::int32_t duration_ms;
    std::uint32_t start_tick;  // plugin clock: a paused game holds the fade
};

constexpr int kNarrationQueueSize = 24;
constexpr unsigned kQueuedPathCapacity = 740;

// A ring of waiting cues: entry i of the waiting sequence lives at index
// (head + i) mod 24.
struct NarrationQueue {
    std::int32_t count;  // waiting entries, 0..24
    std::uint32_t tail;  // where the next entry is written
    std::uint32_t head;  // the oldest waiting entry
    char paths[kNarrationQueueSize][kQueuedPathCapacity];
    char alt_paths[kNarrationQueueSize][kQueuedPathCapacity];
};

// The music's share under voices as it moves (music_duck.h): 1000 is full.
struct MusicDuck {
    std::int32_t level = 1000;  // in force
    std::int32_t from = 1000;   // where the current move began
    std::int32_t to = 1000;     // where it goes
    std::int32_t duration_ms;   // how long the move takes
    std::uint32_t start_tick;   // plugin clock: a paused game holds the move
};

struct DirectorState {
    // Index (0 or 1) of the music channel holding the current track; -1 = none.
    std::int32_t current_music = -1;
    MusicFade music_fade;
    // Set once the WAV-fade warning has been logged; never cleared.
    std::int32_t wav_fade_warned;
    NarrationQueue narration_queue;
    // 1 from a successful F10 start until the preview is stopped or has ended.
    std::int32_t preview_on;
    MusicDuck music_duck;
};

extern DirectorState director;
