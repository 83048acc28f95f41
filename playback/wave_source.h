// What a channel's ring of waveOut buffers plays from, and its sizes. The
// engine itself is wave_stream.h.
#pragma once

#include <cstdint>

#include "platform/platform.h"

struct Mp3Stream;

constexpr int kRingBuffers = 4;
constexpr std::uint32_t kMaxRingBufferBytes = 384 * 1024;
constexpr std::uint32_t kMp3WindowBytes = 256 * 1024;

// Where a channel's samples come from and how far the ring has got.
struct WaveSource {
    OsHandle file;               // the sound's file, open while it plays
    std::uint32_t origin;        // where its data begins: a WAV's data chunk, an MP3's audio
    std::uint32_t length;        // a WAV: bytes of data
    std::uint32_t position;      // a WAV: bytes of data queued in the current pass
    Mp3Stream* mp3;              // a decoded MP3: its stream (reading the channel's file_buffer), else null
    std::uint16_t block_align;   // bytes per frame
    std::uint16_t bits;          // of each sample
    std::uint16_t format_tag;    // 1 PCM, 3 IEEE float
    std::uint32_t buffer_bytes;  // capacity of each ring buffer
    std::int32_t head;           // the oldest header on the device
    std::int32_t queued;         // headers written (and prepared) and not yet taken back
    std::int32_t ended;          // a one-shot has queued its last sample
};
