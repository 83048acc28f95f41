// Every figure the authors' check gives of one sound file, from one pass over
// its samples: a WAV decoded block by block with libsndfile, an MP3 walked
// frame by frame with the plugin's decoder. Nothing holds more than a block.
// Loudness is measured the broadcast way (EBU R128 / ITU-R BS.1770, with
// libebur128): integrated loudness, loudness range and true peak.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/sim/sim_audio_file.h"

// Below this level a sample counts as silence at a file's start or end.
constexpr double kSilenceLevel = 0.001;  // -60 dBFS

struct SoundFigures {
    double peak = 0;               // the loudest sample, linear (1.0 full scale)
    std::uint64_t clipped = 0;     // samples at full scale: runs of 3 or more in a channel, or beyond it
    bool loudness_ok = false;      // false: silent, or shorter than one 400 ms block
    double lufs = 0;               // integrated loudness, LUFS
    double lra = 0;                // loudness range, LU (0 for files under 3 s)
    double true_peak_dbtp = -200;  // the loudest channel's true peak, dBTP
    double leading_silence = 0;    // seconds before the first sample above kSilenceLevel
    double trailing_silence = 0;   // seconds after the last one
};

// Measures a file held in memory: its SimAudioFile as the simulated drivers
// see it (a WAV by its header, an MP3 by walking it) and its figures. False
// when it is neither a WAV with a usable format and data chunk nor MP3 data.
bool measure_sound(const std::uint8_t* data, std::size_t size, SimAudioFile* audio, SoundFigures* figures);

// Measures a file on the host of `size` bytes the same way, reading it a
// piece at a time: a WAV's measurement from its head and its samples through
// libsndfile, an MP3 walked through a window (its first kMeasuredHeadBytes,
// as the sound card does). Holds no more than a few frames of either. Both
// keep nothing between calls and touch no simulated world, so several
// threads may measure files at once.
bool measure_sound_file(const std::string& real_path, std::uint64_t size, SimAudioFile* audio, SoundFigures* figures);

// dB of a linear level (-200 for silence).
double level_db(double linear);
