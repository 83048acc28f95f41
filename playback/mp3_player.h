// The in-memory MP3 route, for an MP3 that MCI refuses: the file (which must
// begin with an ID3v2 tag) is read into memory, decoded whole into 16-bit PCM
// in one allocation of exactly its decoded size (mp3_whole_decode.h), scaled
// to the channel's volume and written to waveOut as one buffer. Nothing
// is written to disk. Once started it is looped or released like a WAV on
// waveOut (poll_waveout), and stop_channel frees the samples.
#pragma once

#include <cstdint>

#include "playback/audio_channel.h"

// File limits of the route, both included.
constexpr std::uint32_t kMp3MinFileSize = 32;
constexpr std::uint32_t kMp3MaxFileSize = 134217728;  // 128 MiB

// Plays path on an idle channel. volume is 0..1000 and is baked into the
// samples. 1 when playing; 0 (nothing logged) leaves the channel idle, every
// buffer released and the file closed.
int play_mp3_from_ram(AudioChannel* channel, const char* path, std::int32_t loop, std::int32_t volume);
