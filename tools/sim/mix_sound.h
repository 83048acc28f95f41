// One distinct sound made ready for the mixdown: decoded, turned into float,
// brought to at most two channels and resampled to the mix rate, once
// however often it plays.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/sim/sim_audio_file.h"

constexpr std::uint32_t kMixRate = 44100;

struct MixSound {
    int channels = 0;            // 1 or 2
    std::vector<float> samples;  // interleaved, at kMixRate, full scale +-1
    std::uint64_t frames() const { return channels ? samples.size() / static_cast<std::size_t>(channels) : 0; }
};

// The mix-rate frame that frame `frame` of a sound at `rate` falls on
// (nearest). A sound of n frames lasts mix_frame(n, rate) frames in the mix.
std::uint64_t mix_frame(std::uint64_t frame, std::uint32_t rate);

// Sample bytes as a waveOut device was given them: integer PCM of 1 to 4
// bytes per sample or IEEE float of 4 or 8, any number of channels (more than
// two are folded into two). False, with the reason, for a format it cannot
// read.
bool mix_sound_from_samples(const std::uint8_t* bytes, std::size_t size, const SimAudioFile& format,
                            MixSound* out, std::string* why);

// A file that MCI played, read again now: false, with the reason, when it is
// gone or no longer measures as it did when it was opened (`measured`).
bool mix_sound_from_file(const std::string& real_path, const SimAudioFile& measured, MixSound* out,
                         std::string* why);
