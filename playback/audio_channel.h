// One independent voice of the playback engine: at most one file at a time,
// through MCI (the file stays on disk) or through waveOut (the file's bytes
// held in memory, streamed through a ring of buffers: wave_stream.h).
// Fourteen fixed channels exist for the life of the process (playback_state.h).
#pragma once

#include <cstdint>

#include "platform/platform.h"
#include "playback/wave_source.h"

constexpr unsigned kPathCapacity = 740;

// Every field but the alias starts as an idle channel has it, so a channel
// is written {"alias"} (playback_state.h).
struct AudioChannel {
    const char* alias;                        // MCI alias, fixed
    std::int32_t active = 0;                  // 1 from a successful start until stop_channel
    std::int32_t loop = 0;                    // non-zero: restart whenever the sound ends
    std::int32_t volume = 0;                  // 0..1000
    std::int32_t fixed_volume = 0;            // 1: a WAV through MCI, or anything on waveOut
    char path[kPathCapacity] = {};            // the file being played; empty when idle
    OsHandle waveout = kNoHandle;             // non-zero exactly while on the waveOut route
    void* file_buffer = nullptr;              // a decoded MP3's window of its file, while it plays on waveOut
    void* ring = nullptr;                     // the ring's buffers, one reservation
    OsWaveHeader headers[kRingBuffers] = {};  // the ring's headers, written in turn
    WaveSource source = {};                   // what the ring plays and how far it has got
    std::int32_t paused = 0;                  // 1 while the game's pause holds the sound where it is
};
