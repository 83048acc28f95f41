// Measures an audio file the way the simulated drivers see it: a WAV from its
// RIFF header and, for its length, as libsndfile decodes it (every format the
// drivers play, ACM-coded ones included); an MP3 by decoding it whole (with
// the decoder the in-memory route uses, so both agree on its length).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/sim/sim_audio_format.h"

// The most of a file that measuring it reads: a WAV's length comes from its
// header and the file's size, an MP3 longer than this (over an hour at
// 128 kbit/s) is measured by its first part.
constexpr std::uint64_t kMeasuredHeadBytes = 64ull << 20;

// Reads a real regular file into bytes (emptied first), at most `limit`
// bytes. False when it cannot be opened or read, or is no regular file (a
// device or a FIFO, whose reading might never end).
bool sim_read_real_file(const std::string& real_path, std::vector<std::uint8_t>* bytes,
                        std::uint64_t limit = UINT64_MAX);

// Measures a real file, reading at most kMeasuredHeadBytes of it, and only
// once while it stays unchanged. False (and kind none) when it cannot be
// read, is no regular file, or is neither a WAV with a usable format and
// data chunk nor decodable MP3 data.
bool sim_measure_audio_file(const std::string& real_path, SimAudioFile* out);

// The same for bytes already in memory.
bool sim_measure_audio(const std::uint8_t* data, std::size_t size, SimAudioFile* out);

// The same for the first `size` bytes of a file of `file_size` bytes.
bool sim_measure_audio_head(const std::uint8_t* data, std::size_t size, std::uint64_t file_size, SimAudioFile* out);

// The WAV half of it alone: false (kind none) when the drivers would not read
// the bytes as a WAV. It keeps nothing, so several threads may measure at
// once.
bool sim_measure_wav_head(const std::uint8_t* data, std::size_t size, std::uint64_t file_size, SimAudioFile* out);

// A measurement made by whoever already read the file and knows it will not
// change while the world lasts (the authors' check): sim_measure_audio_file
// answers it for that real path without reading the file again.
void sim_remember_measurement(const std::string& real_path, const SimAudioFile& file);

// Forgets the files measured: the simulator has changed one. (A file's time
// moves in steps of milliseconds, too coarse to tell two writes apart.)
void sim_forget_measured_files();

// Milliseconds that `frames` frames last at `rate`, rounded up: the first
// elapsed time t with t * rate >= frames * 1000.
std::uint64_t sim_frames_to_ms(std::uint64_t frames, std::uint32_t rate);

// Walks an MP3 held in memory frame by frame as the decoder's whole-buffer
// loader does: past an ID3v2 tag, from the first frame that yields samples,
// until the rate, layer or channel count changes. The sound card measures
// files this way and the mixer decodes them this way, so both agree. Each
// walk has its decoder's state with it, so several may run at once.
struct SimMp3Walk {
    const std::uint8_t* next;
    std::size_t left;
    int hz;
    int layer;
    int channels;
    std::uint64_t frames;     // frames yielded so far
    int changed;              // 1 once the walk has ended at a change of stream
    const std::int16_t* pcm;  // the last frame's samples, valid until the next step
    // The decoder's state (minimp3's mp3dec_t, whose size sim_audio_file.cpp
    // checks; its header stays out of this one) and the last frame's samples.
    alignas(8) unsigned char decoder[16384];
    std::int16_t samples[1152 * 2];
};

// Starts a walk; false when an ID3v2 tag claims more than the data holds.
bool sim_mp3_walk_begin(SimMp3Walk* walk, const std::uint8_t* data, std::size_t size);

// Decodes the next frame into walk->pcm (interleaved, walk->channels per
// frame): the number of frames, or 0 at the end of the walk.
int sim_mp3_walk_next(SimMp3Walk* walk);

// The measurement of an MP3 from a walk that has ended. False when it
// yielded no samples.
bool sim_mp3_walk_measurement(const SimMp3Walk& walk, SimAudioFile* out);
