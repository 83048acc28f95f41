#include "tools/audio/true_peak.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr unsigned kTaps = 49;
// M_PI's digits: MinGW leaves M_PI out under strict ISO C++.
constexpr double kPi = 3.14159265358979323846;
// Frames judged together: small enough that most blocks of a sound stay
// below its peak, large enough that judging costs little.
constexpr std::size_t kBlockFrames = 32;

// libebur128's interpolator: a Hann-windowed sinc, split into one filter per
// phase, coefficients below 1e-6 left out.
void design(TruePeakMeter* meter)
{
    const unsigned factor = meter->factor;
    meter->delay = (kTaps + factor - 1) / factor;
    meter->coeff.assign(factor, {});
    meter->back.assign(factor, {});
    for (unsigned j = 0; j < kTaps; ++j) {
        const double m = static_cast<double>(j) - static_cast<double>(kTaps - 1) / 2.0;
        double c = 1.0;
        if (std::fabs(m) > 0.000001) c = std::sin(m * kPi / factor) / (m * kPi / factor);
        c *= 0.5 * (1 - std::cos(2 * kPi * j / (kTaps - 1)));
        if (std::fabs(c) > 0.000001) {
            meter->coeff[j % factor].push_back(c);
            meter->back[j % factor].push_back(j / factor);
        }
    }
    meter->gain_bound = 0;
    for (const std::vector<double>& phase : meter->coeff) {
        double sum = 0;
        for (double c : phase) sum += std::fabs(c);
        meter->gain_bound = std::max(meter->gain_bound, sum);
    }
}

// One channel's frames through the interpolator, from the delay line's head.
void interpolate(TruePeakMeter* meter, unsigned channel, const float* samples, std::size_t frames)
{
    const unsigned delay = meter->delay;
    float* line = &meter->delay_line[channel * 2 * delay];
    unsigned head = meter->head;
    double top = meter->peak[channel];
    for (std::size_t i = 0; i < frames; ++i) {
        line[head] = line[head + delay] = samples[i * meter->channels];
        // The newest sample; each tap reads `back` samples before it.
        const float* newest = line + head + delay;
        for (unsigned f = 0; f < meter->factor; ++f) {
            const double* coeff = meter->coeff[f].data();
            const unsigned* back = meter->back[f].data();
            const std::size_t taps = meter->coeff[f].size();
            double acc = 0.0;
            for (std::size_t t = 0; t < taps; ++t)
                acc += static_cast<double>(newest[-static_cast<long>(back[t])]) * coeff[t];
            const double value = std::fabs(static_cast<double>(static_cast<float>(acc)));
            if (value > top) top = value;
        }
        if (++head == delay) head = 0;
    }
    meter->peak[channel] = top;
}

// The same frames only stored: none of their outputs could reach the peak.
void store(TruePeakMeter* meter, unsigned channel, const float* samples, std::size_t frames)
{
    float* line = &meter->delay_line[channel * 2 * meter->delay];
    unsigned head = meter->head;
    for (std::size_t i = frames > meter->delay ? frames - meter->delay : 0; i < frames; ++i) {
        const std::size_t at = (head + i) % meter->delay;
        line[at] = line[at + meter->delay] = samples[i * meter->channels];
    }
}

}  // namespace

void true_peak_begin(TruePeakMeter* meter, unsigned channels, unsigned rate)
{
    *meter = TruePeakMeter{};
    meter->channels = channels;
    meter->factor = rate < 96000 ? 4 : rate < 192000 ? 2 : 1;
    meter->peak.assign(channels, 0.0);
    if (meter->factor == 1) return;
    design(meter);
    meter->delay_line.assign(static_cast<std::size_t>(channels) * 2 * meter->delay, 0.0f);
}

void true_peak_add(TruePeakMeter* meter, const float* samples, std::size_t frames)
{
    const unsigned channels = meter->channels;
    for (std::size_t start = 0; start < frames; start += kBlockFrames) {
        const std::size_t count = std::min(kBlockFrames, frames - start);
        const float* block = samples + start * channels;
        for (unsigned c = 0; c < channels; ++c) {
            // The sample peak counts too, as ebur128_true_peak counts it.
            double loudest = 0;
            for (std::size_t i = 0; i < count; ++i)
                loudest = std::max(loudest, std::fabs(static_cast<double>(block[i * channels + c])));
            double& top = meter->peak[c];
            top = std::max(top, loudest);
            if (meter->factor == 1) continue;
            // Each output sums the last `delay` samples, each weighted by its
            // phase's coefficient: it cannot exceed the loudest of them times
            // that phase's gain. The margin covers the rounding of the sum
            // and of its float.
            const float* line = &meter->delay_line[c * 2 * meter->delay];
            for (unsigned k = 0; k < meter->delay; ++k)
                loudest = std::max(loudest, std::fabs(static_cast<double>(line[k])));
            if (loudest * meter->gain_bound * (1 + 1e-6) <= top) store(meter, c, block + c, count);
            else interpolate(meter, c, block + c, count);
        }
        if (meter->factor != 1) meter->head = static_cast<unsigned>((meter->head + count) % meter->delay);
    }
}

double true_peak_of(const TruePeakMeter& meter, unsigned channel)
{
    return channel < meter.channels ? meter.peak[channel] : 0;
}
