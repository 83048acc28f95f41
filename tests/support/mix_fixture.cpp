/*
 * Makes test tones, plays them in the simulated world and measures the resulting mix. A test
 * usually passes tone_wav's bytes to put, starts playback on the returned path, moves time with
 * passes_until and calls mixdown, which renders a WAV file and reads it back as floats. The
 * measuring functions then take one side of that Mix and assume 44100 Hz. SetUp turns on the trace
 * and sample capture before anything plays, because mixdown renders from what they recorded.
 */
#include "support/mix_fixture.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/platform.h"
#include "platform/sim/sim_multimedia.h"
#include "platform/sim/sim_world.h"
#include "playback/channel_stop.h"
#include "playback/mci_player.h"
#include "playback/playback_state.h"
#include "runtime/process_paths.h"
#include "support/wav_writer.h"
#include "tools/render/mixdown.h"

namespace {

// Writes the lowest byte first and drops the bits above the requested width: 0x1234 in 2 bytes
// becomes 0x34, 0x12. Negative samples cast to unsigned therefore keep their two's complement form
// at 16 or 24 bits.
void put_le(std::string* out, std::uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i) *out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Rounds to the nearest sample: 10 ms is 441, 1 ms is 44. The callers clamp only the end of their
// window, so from_ms must not be negative.
std::int64_t index_of(double ms)
{
    return static_cast<std::int64_t>(std::llround(ms * 44.1));
}

}  // namespace

std::string tone_wav(const Tone& tone)
{
    const int bytes = tone.bits == 0 ? 4 : tone.bits / 8;
    const std::uint32_t frames = static_cast<std::uint32_t>(std::llround(tone.seconds * tone.rate));
    std::string data;
    for (std::uint32_t i = 0; i < frames; ++i) {
        // A sine at 0 Hz would be silence, so a constant level needs its own case.
        const double v = tone.hz == 0 ? tone.level : tone.level * std::sin(2 * M_PI * tone.hz * i / tone.rate);
        for (int c = 0; c < tone.channels; ++c) {
            if (tone.bits == 0) {
                float f = static_cast<float>(v);
                std::uint32_t u;
                std::memcpy(&u, &f, 4);
                put_le(&data, u, 4);
            } else if (tone.bits == 8) {
                // 8-bit WAV samples are unsigned around 128: a value of 0.5 gives 191.5, stored as
                // 192.
                put_le(&data, static_cast<std::uint32_t>(std::lround(128 + v * 127)), 1);
            } else {
                // The scale is the largest positive sample, 32767 at 16 bits, so 0.5 becomes
                // 16384. Nothing is clamped, so integer formats need a level within full scale.
                const double scale = std::ldexp(1.0, tone.bits - 1) - 1;
                put_le(&data, static_cast<std::uint32_t>(static_cast<std::int32_t>(std::llround(v * scale))), bytes);
            }
        }
    }
    // Format tag 3 is IEEE float and 1 is integer PCM.
    return pcm_wav(tone.bits == 0 ? 3 : 1, static_cast<std::uint16_t>(tone.channels), tone.rate,
                   static_cast<std::uint16_t>(bytes * 8), data);
}

void MixTest::SetUp()
{
    // The base fixture goes first so that the capture flags are set on the world it has prepared.
    SimTest::SetUp();
    build_process_paths();
    sim.capture_trace = 1;
    sim.sound.keep_samples = 1;
    sample_store_clear(&kept_samples);
}

void MixTest::TearDown()
{
    for (AudioChannel* c : {&playback.preview, &playback.voice, &playback.sfx, &playback.ambience, &playback.music[0],
                            &playback.music[1]})
        stop_channel(c);
    for (AudioChannel& c : playback.events) stop_channel(&c);
    sample_store_clear(&kept_samples);
    SimTest::TearDown();
}

std::string MixTest::put(const std::string& relative, const std::string& content)
{
    write_file(relative, content);
    // The file is written under the name with forward slashes, while playback gets the Windows
    // form: "music/a.wav" comes back as C:\Games\GTA San Andreas\music\a.wav.
    std::string path = "C:\\Games\\GTA San Andreas\\" + relative;
    for (char& c : path)
        if (c == '/') c = '\\';
    return path;
}

void MixTest::passes_until(std::uint64_t until_ms, std::vector<AudioChannel*> channels)
{
    // Time is tested before each sleep, so the last pass may overshoot: from 0 with a target of
    // 120 it stops at 150. If the target has already been reached, nothing is polled.
    while (sim.now_ms < until_ms) {
        os_sleep(50);
        for (AudioChannel* channel : channels) poll_channel(channel);
    }
}

void MixTest::mci(const std::string& command)
{
    // A fatal assertion leaves only this function, so the calling test carries on after a failed
    // command.
    ASSERT_EQ(os_mci_send(command.c_str(), nullptr, 0), 0u) << command;
}

Mix MixTest::mixdown(std::uint64_t end_ms, std::vector<std::string>* notes)
{
    const std::string path = make_test_folder("out") + "/mix.wav";
    MixdownResult result;
    std::string error;
    sample_store_take(&kept_samples);
    EXPECT_TRUE(write_mixdown(path, "--mix", end_ms, sim.trace, kept_samples, false, &result, &error)) << error;
    if (notes) *notes = result.notes;

    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    const std::string file = bytes.str();
    Mix mix;
    EXPECT_GE(file.size(), 44u);
    // EXPECT_GE records the failure but does not stop, and without this return the unsigned
    // file.size() - 44 below would wrap to a huge size.
    if (file.size() < 44) return mix;
    // The header of 44100 Hz stereo 16-bit PCM, sized for exactly the run.
    const std::uint64_t frames = (end_ms * 441 + 5) / 10;
    EXPECT_EQ(file.substr(0, 44), pcm_wav_header(1, 2, 44100, 16, static_cast<std::uint32_t>(frames * 4)));
    EXPECT_EQ(file.size(), 44 + frames * 4);
    mix.raw.resize((file.size() - 44) / 2);
    std::memcpy(mix.raw.data(), file.data() + 44, mix.raw.size() * 2);
    for (std::size_t i = 0; i + 1 < mix.raw.size(); i += 2) {
        // Dividing by 32768 maps -32768 to exactly -1 and keeps 32767 just below 1.
        mix.left.push_back(mix.raw[i] / 32768.0f);
        mix.right.push_back(mix.raw[i + 1] / 32768.0f);
    }
    return mix;
}

double rms(const std::vector<float>& samples, double from_ms, double to_ms)
{
    // A window running past the end is averaged over the samples that exist, not padded with
    // silence.
    std::int64_t a = index_of(from_ms), b = std::min<std::int64_t>(index_of(to_ms), samples.size());
    if (b <= a) return 0;
    double sum = 0;
    for (std::int64_t i = a; i < b; ++i) sum += static_cast<double>(samples[i]) * samples[i];
    return std::sqrt(sum / static_cast<double>(b - a));
}

// Correlates the window with a cosine and a sine and combines both, so the phase of the tone does
// not matter; a sine of peak 0.5 reads about 0.5. Windows of whole cycles keep other components
// from leaking in: 1000 Hz over 100 ms is 100 cycles in 4410 samples.
double amplitude_at(const std::vector<float>& samples, double hz, double from_ms, double to_ms)
{
    std::int64_t a = index_of(from_ms), b = std::min<std::int64_t>(index_of(to_ms), samples.size());
    if (b <= a) return 0;
    const double w = 2 * M_PI * hz / 44100.0;
    double re = 0, im = 0;
    for (std::int64_t i = a; i < b; ++i) {
        re += samples[i] * std::cos(w * i);
        im += samples[i] * std::sin(w * i);
    }
    return 2 * std::sqrt(re * re + im * im) / static_cast<double>(b - a);
}

double pitch(const std::vector<float>& samples, double from_ms, double to_ms)
{
    std::int64_t a = index_of(from_ms), b = std::min<std::int64_t>(index_of(to_ms), samples.size());
    double first = -1, last = -1;
    int crossings = 0;
    for (std::int64_t i = a + 1; i < b; ++i) {
        // A sample of exactly zero belongs to the positive side, so a crossing that lands on it is
        // counted once.
        if (samples[i - 1] < 0 && samples[i] >= 0) {
            // Linear interpolation of where it crossed.
            double at = static_cast<double>(i - 1) + samples[i - 1] / (samples[i - 1] - samples[i]);
            if (first < 0) first = at;
            last = at;
            ++crossings;
        }
    }
    if (crossings < 2) return 0;
    // n crossings enclose n - 1 periods: 5 crossings over 400 samples give 4 * 44100 / 400 = 441
    // Hz. Fewer than two enclose none, hence the 0 above.
    return (crossings - 1) * 44100.0 / (last - first);
}

double first_sound_ms(const std::vector<float>& samples)
{
    // There is no threshold, so a single step of 1/32768 already counts as sound.
    for (std::size_t i = 0; i < samples.size(); ++i)
        if (samples[i] != 0) return static_cast<double>(i) / 44.1;
    return -1;
}

double last_sound_ms(const std::vector<float>& samples)
{
    // Testing before the decrement lets the unsigned index reach 0 without wrapping, and an empty
    // vector skips the loop.
    for (std::size_t i = samples.size(); i-- > 0;)
        if (samples[i] != 0) return static_cast<double>(i) / 44.1;
    return -1;
}

int count(const std::string& text, const std::string& what)
{
    int n = 0;
    // The search resumes one character further on, so overlapping matches count: "aa" occurs twice
    // in "aaa".
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}
