// Music plays on a pair of channels: a new track always goes on the channel
// that is not current, so the old one can fade down while the new one fades
// up, or be stopped at once.
#pragma once

#include <cstdint>

enum FadeMode : std::int32_t {
    kFadeNone = 0,
    kFadeCross = 1,
    kFadeIn = 2,
    kFadeOut = 3,
};

struct MusicFade {
    std::uint8_t active;        // the per-pass step runs only while this is 1
    std::int32_t mode;          // FadeMode
    std::int32_t from_channel;  // faded down (crossfade, fade-out); -1 = none
    std::int32_t to_channel;    // faded up (crossfade, fade-in); -1 = none
    std::int32_t from_volume;   // volume of from_channel when the fade began
    std::int32_t to_volume;     // volume to_channel reaches: the Music setting
    std::int32_t duration_ms;
    std::uint32_t start_tick;   // plugin clock: a paused game holds the fade
};

// Index (0 or 1) of the music channel holding the current track; -1 = none.
extern std::int32_t current_music;
extern MusicFade music_fade;
// Set once the WAV-fade warning has been logged; never cleared.
extern std::int32_t wav_fade_warned;

void reset_music_pair();

// Starts a track on the pair. 1 when the music plays afterwards (started now,
// or found already playing); 0 when the file did not start.
int play_music(const char* path, std::int32_t loop);

// Silences the pair at once.
void stop_music();

// Fades the current track out where volumes can move, else stops it.
void fade_out_music();

// Once per pass while a fade runs: moves the volumes one step.
void update_music_fade();
