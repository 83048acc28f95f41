// The WAV route: the whole file read into one buffer, its RIFF/WAVE structure
// checked, and the payload of its data chunk written to the wave mapper in
// one piece, in the file's own sample format. No conversion and no volume: a
// WAV plays at its recorded level.
#pragma once

#include <cstdint>

#include "playback/audio_channel.h"

// File limits of the route, both included.
constexpr std::uint32_t kWavMinFileSize = 44;
constexpr std::uint32_t kWavMaxFileSize = 67108864;  // 64 MiB

// Plays path through waveOut on an idle channel; volume is stored, not
// applied. 1 when playing; 0 leaves the channel idle and owning nothing
// (the caller goes on with MCI).
int play_wav_waveout(AudioChannel* channel, const char* path, std::int32_t loop, std::int32_t volume);

// The waveOut half of poll_channel, for an active channel whose device is
// open (a WAV or a decoded MP3): once the device marks the buffer done, a
// looping sound is written again from its first sample and any other is
// released.
void poll_waveout(AudioChannel* channel);

// Marks a channel whose buffer has just been written to its device as
// playing (fixed volume: waveOut plays what was written) and logs
// prefix_once or prefix_loop followed by the path.
void mark_waveout_playing(AudioChannel* channel, const char* path, std::int32_t loop, std::int32_t volume,
                          const char* prefix_once, const char* prefix_loop);
