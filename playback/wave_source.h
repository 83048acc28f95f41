// What a channel's ring of waveOut buffers plays from, and its sizes. The
// engine itself is wave_stream.h.
#pragma once

#include <cstdint>

#include "platform/platform.h"

struct Mp3Stream;

constexpr int kRingBuffers = 4;
constexpr std::uint32_t kMaxRingBufferBytes = 384 * 1024;
constexpr std::uint32_t kLoadBytes = 256 * 1024;

// Where a channel's samples come from and how far the ring has got.
struct WaveSource {
    const std::uint8_t* data;    // a WAV: its data chunk, inside the channel's file_buffer
    std::uint32_t length;        // bytes of data
    std::uint32_t position;      // bytes of data queued in the current pass
    Mp3Stream* mp3;              // a decoded MP3: its stream, else null
    OsHandle file;               // a decoded MP3 whose bytes are still being read, else 0
    std::uint32_t loaded;        // bytes of the MP3 read into the channel's file_buffer
    std::uint32_t size;          // bytes of the MP3 from its audio on
    std::uint16_t block_align;   // bytes per frame
    std::uint16_t bits;          // of each sample
    std::uint16_t format_tag;    // 1 PCM, 3 IEEE float
    std::uint32_t buffer_bytes;  // capacity of each ring buffer
    std::int32_t head;           // the oldest header on the device
    std::int32_t queued;         // headers written (and prepared) and not yet taken back
    std::int32_t ended;          // a one-shot has queued its last sample
};
