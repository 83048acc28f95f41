// The true peak of a sound as libebur128 measures it (ITU-R BS.1770's
// oversampling: a 49-tap windowed-sinc interpolator, 4 times below 96 kHz,
// twice below 192 kHz, none above), to the same bit, at a fraction of the
// cost: a block of samples is interpolated only when its loudest samples
// could lift the peak found so far. Most of a sound lies well below its
// peak, and the 4x filter was most of what check spent on a long file.
#pragma once

#include <cstddef>
#include <vector>

struct TruePeakMeter {
    unsigned channels = 0;
    unsigned factor = 0;  // 1: no interpolation
    unsigned delay = 0;   // input samples each output looks back over
    // Per phase: the coefficients and how far back each looks, in libebur128's
    // order, so that every sum is formed as it forms it.
    std::vector<std::vector<double>> coeff;
    std::vector<std::vector<unsigned>> back;
    double gain_bound = 0;  // the largest sum of |coefficient| over a phase
    // Per channel, the last `delay` samples twice over (each is also kept
    // `delay` places on), so that a sum reads them without wrapping round.
    std::vector<float> delay_line;
    unsigned head = 0;         // where the next sample goes
    std::vector<double> peak;  // per channel: interpolated and sample peak so far
};

// Ready for a sound of this many interleaved channels at this rate.
void true_peak_begin(TruePeakMeter* meter, unsigned channels, unsigned rate);

// Interleaved frames, full scale at 1.0.
void true_peak_add(TruePeakMeter* meter, const float* samples, std::size_t frames);

// The channel's true peak, linear: what ebur128_true_peak answers for the
// same samples.
double true_peak_of(const TruePeakMeter& meter, unsigned channel);
