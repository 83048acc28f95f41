// Helpers of the mixdown and timeline tests: a simulated process that keeps
// its trace and its waveOut samples (in a sample store, as a replay does), test tones written as WAV files, passes
// of the main loop moved by hand, and measurements of a rendered mix.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "playback/audio_channel.h"
#include "support/sim_fixture.h"
#include "tools/render/sample_store.h"

struct Tone {
    std::uint32_t rate = 44100;
    int channels = 2;
    int bits = 16;  // 8, 16, 24 or 32 (integer PCM), or 0 for 32-bit float
    double seconds = 1.0;
    double hz = 1000.0;  // 0: a constant level (DC)
    double level = 0.5;  // peak, full scale 1
};

// A RIFF/WAVE file holding the tone.
std::string tone_wav(const Tone& tone);

// A rendered mix: 44100 Hz stereo, samples scaled to +-1.
struct Mix {
    std::vector<float> left;
    std::vector<float> right;
    std::vector<std::int16_t> raw;  // interleaved, as in the file
};

class MixTest : public SimTest {
protected:
    void SetUp() override;
    // Stops every channel (their buffers go back) before the world resets.
    void TearDown() override;

public:  // also for the lambdas of the tests' tables
    // Writes a file under the game folder; returns its Windows path.
    std::string put(const std::string& relative, const std::string& content);
    // Moves time forward pass by pass (50 ms), polling the given channels
    // after each sleep as the main loop does, until time `until_ms`.
    static void passes_until(std::uint64_t until_ms, std::vector<AudioChannel*> channels);
    // Sends an MCI command that must succeed.
    static void mci(const std::string& command);

    // Renders the record from 0 to end_ms, with every sample the card still
    // holds moved into `kept_samples` first, and reads it back.
    Mix mixdown(std::uint64_t end_ms, std::vector<std::string>* notes = nullptr);

    // The waveOut samples the mix reads (a test's loop may take them between
    // passes, as a replay does).
    SampleStore kept_samples;
};

// Root mean square of one channel over [from_ms, to_ms).
double rms(const std::vector<float>& samples, double from_ms, double to_ms);
// Amplitude of the `hz` component over [from_ms, to_ms) (Goertzel).
double amplitude_at(const std::vector<float>& samples, double hz, double from_ms, double to_ms);
// The dominant frequency over [from_ms, to_ms), from rising zero crossings.
double pitch(const std::vector<float>& samples, double from_ms, double to_ms);
// How many times `what` occurs in text.
int count(const std::string& text, const std::string& what);
// A whole file's bytes (empty when it cannot be read).
std::string slurp(const std::string& path);

// First and last non-zero sample, in ms; -1 when all silent.
double first_sound_ms(const std::vector<float>& samples);
double last_sound_ms(const std::vector<float>& samples);
