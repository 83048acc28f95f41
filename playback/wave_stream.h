// The one streaming engine of both waveOut routes (a WAV read from its file
// as it plays, an MP3 decoded a few frames at a time): each channel plays
// through a ring of kRingBuffers buffers that the worker refills on every
// pass.
//
// The file stays open (for shared reading) while its sound plays. A WAV's
// samples are read straight into the ring buffer they go out in; a decoded
// MP3's compressed bytes pass through a window of kMp3WindowBytes that the
// decoder reads from, refilled as it runs dry, so no pass reads more than
// that. A loop reads its file again from the data's start.
//
// Sizing: each buffer holds PollMs of sound (at most kMaxRingBufferBytes),
// and the whole ring is queued at the start. A pass refills every buffer the
// device has finished, so right after a pass at least three buffers wait:
// the next pass may come up to twice PollMs late before the device runs dry.
// The ring is at most 4 x 384 KiB (35 KB for CD sound at the default 50 ms)
// whatever the file's length, and no pass decodes more than the ring holds.
// Beside it a decoded MP3 holds its window and its decoder (about 11 KB).
//
// A loop's next pass is queued right behind the end of the one before, in
// the same buffer, so it plays sample-continuous. The game's slider for the
// channel and the mission's mix gain (mix_gain.h) scale what is queued from
// the next buffer on; at 64 and a gain of 1000 the buffers hold the file's
// own samples (a decoded MP3: scaled by the channel's volume, as always).
#pragma once

#include <cstdint>

#include "playback/wave_source.h"

struct AudioChannel;

// The capacity of each ring buffer for frames of block_align bytes at rate.
std::uint32_t ring_buffer_bytes(std::uint32_t rate, std::uint16_t block_align);

// Starts the ring on a channel whose waveout, source (without head, queued
// and ended) and loop are set and whose ring holds kRingBuffers buffers of
// source.buffer_bytes: fills and writes every buffer it can. 1 when the first
// buffer is on the device; 0 after a refusal, with every header taken back
// (the caller releases the channel).
int start_wave_stream(AudioChannel* channel);

// Reads the bytes a decoded MP3's stream asks for next from its file into
// its window. 0 when the read fails or the stream asks for nothing.
int load_mp3_bytes(AudioChannel* channel);

// Once per pass: takes back the buffers the device has finished and refills
// and writes them. 1 while the sound goes on; 0 when it has played out (a
// one-shot whose last buffer is done) or the device refused a buffer (logged
// here); the caller then releases the channel.
int refill_wave_stream(AudioChannel* channel);

// Every queued header taken back from a device that has been reset.
void unprepare_wave_stream(AudioChannel* channel);

// 1 when the sound has nothing left to play: a one-shot whose every queued
// buffer the device has finished.
int wave_stream_played_out(const AudioChannel* channel);
