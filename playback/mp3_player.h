// The in-memory MP3 route, for an MP3 that MCI refuses: the file (which must
// begin with an ID3v2 tag) is read into memory from its audio on, a piece at
// a time, and decoded a few frames at a time into 16-bit PCM
// (mp3_stream_decode.h) as the channel's ring asks for it (wave_stream.h),
// scaled to the channel's volume times its game slider. Nothing is written to disk. A loop leaves out the
// encoder's delay and padding that a LAME tag records (mp3_gapless.h).
// stop_channel frees the file's bytes, the decoder and the ring.
#pragma once

#include <cstdint>

#include "playback/audio_channel.h"

// File limits of the route, both included.
constexpr std::uint32_t kMp3MinFileSize = 32;
constexpr std::uint32_t kMp3MaxFileSize = 134217728;  // 128 MiB

// Plays path on an idle channel. volume is 0..1000 and scales the samples as
// they are queued. 1 when playing; 0 (nothing logged) leaves the channel idle, every
// buffer released and the file closed.
int play_mp3_from_ram(AudioChannel* channel, const char* path, std::int32_t loop, std::int32_t volume);
