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
// The route reads the file's first bytes as an ID3v2 header.
constexpr std::uint32_t kMp3Id3HeaderSize = 10;

// Where the audio begins after the ID3v2 tag whose header is the file's
// first kMp3Id3HeaderSize bytes, or 0 when the header does not allow playing
// from memory: not "ID3", a size byte with its top bit set, or a tag that
// reaches to within 4 bytes of the end of the file.
std::uint32_t mp3_ram_audio_start(const std::uint8_t header[kMp3Id3HeaderSize], std::uint32_t file_size);

// Plays path on an idle channel. volume is 0..1000 and scales the samples as
// they are queued. 1 when playing; 0 (nothing logged) leaves the channel idle, every
// buffer released and the file closed.
int play_mp3_from_ram(AudioChannel* channel, const char* path, std::int32_t loop, std::int32_t volume);

// A seamless loop (the mission's mix asks for one): path loops through the
// same decoder, tagged or not, sample-continuous from pass to pass with the
// encoder's delay and padding left out, and logged as "PLAY RAM LOOP:
// <path>". Unlike the fallback route its volume can move (fades, ducking):
// the channel's volume scales the samples queued next. It starts at
// start_volume when that is 0 or more (a crossfade starts it silent), else
// at volume. 1 when playing; 0 (nothing logged) leaves the channel idle.
int play_mp3_seamless(AudioChannel* channel, const char* path, std::int32_t volume, std::int32_t start_volume);
