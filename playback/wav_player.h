// The WAV route: the file's RIFF/WAVE structure checked from its chunk
// headers, and the payload of its data chunk read from the file as it plays
// and streamed to the wave mapper through the channel's ring
// (wave_stream.h), in the file's own sample format. The channel's volume does not apply: a WAV plays at its recorded
// level times the game's slider for the channel.
#pragma once

#include <cstdint>

#include "playback/audio_channel.h"

// File limits of the route, both included.
constexpr std::uint32_t kWavMinFileSize = 44;
constexpr std::uint32_t kWavMaxFileSize = 67108864;  // 64 MiB

// What the route makes of a WAV file's bytes, in the order it checks them.
// The first two fall back to MCI silently; the others are the rows of the
// accepted-format table, each logged as an unsupported sample format.
enum WavVerdict : std::int32_t {
    kWavPlayable = 0,
    kWavNotRiffWave,     // shorter than its header, or no "RIFF" / "WAVE"
    kWavNoChunks,        // no "fmt " of 16 bytes or more, or no non-empty "data"
    kWavFormatTag,       // neither 1 (PCM) nor 3 (IEEE float)
    kWavChannels,        // neither 1 nor 2
    kWavRate,            // outside 8000..192000 Hz
    kWavBitsPerSample,   // PCM: 8, 16, 24 or 32; float: 32
    kWavBlockAlign,      // not bits / 8 * channels
    kWavBytesPerSecond,  // not rate * block align
    kWavPartialBlock,    // the data chunk ends in part of a block
};

// Walks the chunks of an open WAV file of `size` bytes and checks its format,
// reading as the route reads it: its chunk headers and format only.
// kWavNotRiffWave when it cannot be read. format is filled as soon as a
// format chunk is found (so a refusal can be explained); data_position and
// data_length are set on kWavPlayable.
WavVerdict read_wav_file_for_waveout(OsHandle file, std::uint32_t size, OsWaveFormat* format,
                                     std::uint32_t* data_position, std::uint32_t* data_length);

// Plays path through waveOut on an idle channel; volume is stored, not
// applied. 1 when playing; 0 leaves the channel idle and owning nothing
// (the caller goes on with MCI).
int play_wav_waveout(AudioChannel* channel, const char* path, std::int32_t loop, std::int32_t volume);

// The waveOut half of poll_channel, for an active channel whose device is
// open (a WAV or a decoded MP3): refills the ring; a sound that has played
// out, or whose buffer the device refused, is released.
void poll_waveout(AudioChannel* channel);

// Starts the ring of a channel whose device, buffers and source are set
// (the loop flag and volume are stored first: the ring reads both). 0 after
// a refusal, with the channel released.
int start_playing_waveout(AudioChannel* channel, std::int32_t loop, std::int32_t volume);

// Marks a channel whose buffer has just been written to its device as
// playing (fixed volume: waveOut plays what was written) and logs
// prefix_once or prefix_loop followed by the path.
void mark_waveout_playing(AudioChannel* channel, const char* path, std::int32_t loop, std::int32_t volume,
                          const char* prefix_once, const char* prefix_loop);
