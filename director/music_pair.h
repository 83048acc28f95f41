// Music plays on a pair of channels: a new track always goes on the channel
// that is not current, so the old one can fade down while the new one fades
// up, or be stopped at once.
#pragma once

#include <cstdint>

#include "director/director_state.h"

// Starts a track on the pair. 1 when the music plays afterwards (started now,
// or found already playing); 0 when the file did not start.
int play_music(const char* path, std::int32_t loop);

// Silences the pair at once.
void stop_music();

// Fades the current track out where volumes can move, else stops it.
void fade_out_music();

// Once per pass while a fade runs: moves the volumes one step.
void update_music_fade();
