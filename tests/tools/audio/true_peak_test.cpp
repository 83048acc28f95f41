// The true peak check reports is libebur128's own figure: the meter that
// interpolates only the blocks that could lift the peak must agree with
// libebur128's true-peak mode to the bit, whatever the signal, the rate, the
// channels and the pieces the samples come in.
#include "tools/audio/true_peak.h"

#include <ebur128.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

struct Signal {
    std::string name;
    unsigned rate;
    unsigned channels;
    std::vector<float> samples;  // interleaved
};

// Each channel's sample at frame i.
template <typename Wave>
Signal make(const std::string& name, unsigned rate, unsigned channels, std::size_t frames, Wave wave)
{
    Signal s{name, rate, channels, {}};
    s.samples.resize(frames * channels);
    for (std::size_t i = 0; i < frames; ++i)
        for (unsigned c = 0; c < channels; ++c) s.samples[i * channels + c] = wave(i, c);
    return s;
}

std::vector<Signal> signals()
{
    std::vector<Signal> all;
    // A quarter of the rate, 45 degrees off the samples: every sample reads
    // 0.707 of a peak of 1.0 that lies between them.
    all.push_back(make("fs/4 between samples", 48000, 2, 48000, [](std::size_t i, unsigned) {
        return static_cast<float>(std::sin(M_PI / 2 * static_cast<double>(i) + M_PI / 4));
    }));
    // A loud burst late in a quiet sound: the blocks before it are judged
    // against a low peak, the burst must still be found.
    all.push_back(make("quiet, then a late burst", 44100, 2, 88200, [](std::size_t i, unsigned c) {
        const double level = i > 80000 && i < 80100 ? 0.95 : 0.01;
        return static_cast<float>(level * std::sin(0.37 * static_cast<double>(i) + c));
    }));
    std::mt19937 random(7);
    std::normal_distribution<float> noise(0.0f, 0.15f);
    all.push_back(make("noise, 6 channels", 44100, 6, 30000, [&](std::size_t, unsigned) { return noise(random); }));
    all.push_back(make("noise at 96 kHz (2x)", 96000, 2, 40000, [&](std::size_t, unsigned) { return noise(random); }));
    all.push_back(make("noise at 192 kHz (none)", 192000, 1, 40000,
                       [&](std::size_t, unsigned) { return noise(random); }));
    // A clipped square: the interpolation overshoots full scale.
    all.push_back(make("clipped square", 22050, 1, 22050,
                       [](std::size_t i, unsigned) { return (i / 7) % 2 ? 1.0f : -1.0f; }));
    all.push_back(make("one impulse", 44100, 1, 5000,
                       [](std::size_t i, unsigned) { return i == 4321 ? -0.8f : 0.0f; }));
    all.push_back(make("silence", 44100, 2, 1000, [](std::size_t, unsigned) { return 0.0f; }));
    // Samples beyond full scale and not numbers, as a float WAV may hold.
    all.push_back(make("beyond full scale and NaN", 48000, 2, 6000, [](std::size_t i, unsigned c) {
        if (i == 3000 + c) return std::numeric_limits<float>::quiet_NaN();
        return static_cast<float>(1.6 * std::sin(0.05 * static_cast<double>(i)));
    }));
    return all;
}

double library_peak(const Signal& s, unsigned channel, std::size_t piece)
{
    ebur128_state* state = ebur128_init(s.channels, s.rate, EBUR128_MODE_TRUE_PEAK);
    const std::size_t frames = s.samples.size() / s.channels;
    for (std::size_t at = 0; at < frames; at += piece)
        ebur128_add_frames_float(state, s.samples.data() + at * s.channels, std::min(piece, frames - at));
    double peak = -1;
    ebur128_true_peak(state, channel, &peak);
    ebur128_destroy(&state);
    return peak;
}

TEST(TruePeakTest, EqualsLibebur128ToTheBitForEverySignalAndPieceSize)
{
    for (const Signal& s : signals()) {
        for (std::size_t piece : {std::size_t{1}, std::size_t{31}, std::size_t{4410}, s.samples.size()}) {
            SCOPED_TRACE(s.name + ", pieces of " + std::to_string(piece) + " frames");
            TruePeakMeter meter;
            true_peak_begin(&meter, s.channels, s.rate);
            const std::size_t frames = s.samples.size() / s.channels;
            for (std::size_t at = 0; at < frames; at += piece)
                true_peak_add(&meter, s.samples.data() + at * s.channels, std::min(piece, frames - at));
            for (unsigned c = 0; c < s.channels; ++c)
                EXPECT_EQ(true_peak_of(meter, c), library_peak(s, c, piece)) << "channel " << c;
        }
    }
}

}  // namespace
