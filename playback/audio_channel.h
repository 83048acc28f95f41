// One independent voice of the playback engine: at most one file at a time,
// through MCI (the file stays on disk) or through waveOut (the file's bytes
// held in memory, streamed through a ring of buffers: wave_stream.h).
// Fourteen fixed channels exist for the life of the process.
#pragma once

#include <cstdint>

#include "platform/platform.h"
#include "playback/wave_stream.h"

constexpr unsigned kPathCapacity = 740;

struct AudioChannel {
    const char* alias;          // MCI alias, fixed
    std::int32_t active;        // 1 from a successful start until stop_channel
    std::int32_t loop;          // non-zero: restart whenever the sound ends
    std::int32_t volume;        // 0..1000
    std::int32_t fixed_volume;  // 1: a WAV through MCI, or anything on waveOut
    char path[kPathCapacity];   // the file being played; empty when idle
    OsHandle waveout;           // non-zero exactly while on the waveOut route
    void* file_buffer;          // a decoded MP3's window of its file, while it plays on waveOut
    void* ring;                 // the ring's buffers, one reservation
    OsWaveHeader headers[kRingBuffers];  // the ring's headers, written in turn
    WaveSource source;          // what the ring plays and how far it has got
    std::int32_t paused;        // 1 while the game's pause holds the sound where it is
};

extern AudioChannel PreviewChannel;
extern AudioChannel VoiceChannel;
extern AudioChannel SfxChannel;
extern AudioChannel AmbienceChannel;
extern AudioChannel EventChannels[8];
extern AudioChannel MusicChannels[2];

// All fourteen, in the order stop-all walks them: the music pair, the voice,
// effects, ambience and event voices, the preview.
constexpr int kChannelCount = 14;
extern AudioChannel* const AllChannels[kChannelCount];

// Every channel idle with only its alias set (the value at load). Owns
// nothing to release: call it only when every channel is already idle.
void reset_channels();

// Stops whatever the channel plays, releases everything it owns and makes it
// idle. Safe on an idle channel.
void stop_channel(AudioChannel* channel);
