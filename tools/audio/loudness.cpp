/*
 * Takes the level, clipping, edge silence, loudness and true peak of one sound in a single pass
 * over its samples. Both measuring entry points clear their outputs, then choose a decoder from
 * the first 12 bytes: libsndfile for RIFF/WAVE, the MP3 walk for the rest. Either decoder feeds
 * blocks of interleaved floats to one accumulator, which needs its channel count and rate before
 * the first block and gives its figures after the last. A WAV's SimAudioFile is filled from its
 * head before decoding, an MP3's once the walk has run out.
 */
#include "tools/audio/loudness.h"

#include <ebur128.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/sim/sim_host.h"
#include "platform/sim/sim_sound_bytes.h"
#include "tools/audio/sound_file_read.h"
#include "tools/audio/true_peak.h"

namespace {

// Folds one pass of samples into every figure.
struct Meter {
    // Stays null when libebur128 refuses the format, so add() and finish() test it before they
    // touch it or the true peak meter.
    ebur128_state* loudness = nullptr;
    TruePeakMeter true_peak;
    int channels = 0;
    std::uint32_t rate = 0;
    // Kept between add() calls, so a run that crosses a block boundary is counted whole.
    std::vector<int> runs;  // per channel: samples in a row at full scale
    std::uint64_t frames = 0;
    // All ones means no frame above kSilenceLevel so far; last_loud means something only once this
    // has changed.
    std::uint64_t first_loud = ~0ull;
    std::uint64_t last_loud = 0;
    SoundFigures figures;

    // The level, clipping and silence are measured whatever the format;
    // libebur128 refuses some (a rate of megahertz), which then only have no
    // loudness.
    void begin(int channel_count, std::uint32_t frames_per_second)
    {
        channels = channel_count;
        rate = frames_per_second;
        runs.assign(static_cast<std::size_t>(channels), 0);
        loudness = ebur128_init(static_cast<unsigned>(channels), rate, EBUR128_MODE_I | EBUR128_MODE_LRA);
        true_peak_begin(&true_peak, static_cast<unsigned>(channels), rate);
    }

    ~Meter()
    {
        if (loudness) ebur128_destroy(&loudness);
    }

    // Interleaved frames, full scale at 1.0.
    void add(const float* samples, std::size_t count)
    {
        const std::size_t n = count * static_cast<std::size_t>(channels);
        // Most blocks hold nothing near full scale: their peak is all they
        // give, and every channel's run of full-scale samples ends.
        float top = 0;
        for (std::size_t i = 0; i < n; ++i) top = std::max(top, std::fabs(samples[i]));
        figures.peak = std::max(figures.peak, static_cast<double>(top));
        // The limit sits just under 1.0 because a positive 16-bit WAV sample peaks at 32767/32768,
        // about 0.99997, which has to count as full scale.
        if (top >= 0.9999f) {
            count_clipped(samples, count);
        } else if (count > 0) {
            std::fill(runs.begin(), runs.end(), 0);
        }
        if (top > kSilenceLevel) {
            if (first_loud == ~0ull)
                for (std::size_t i = 0; i < count && first_loud == ~0ull; ++i)
                    if (loud_frame(samples + i * static_cast<std::size_t>(channels))) first_loud = frames + i;
            // Searching backwards finds the block's last loud frame first. Each later loud block
            // overwrites the value, so the final one stands for the whole sound.
            for (std::size_t i = count; i-- > 0;)
                if (loud_frame(samples + i * static_cast<std::size_t>(channels))) {
                    last_loud = frames + i;
                    break;
                }
        }
        if (loudness) {
            ebur128_add_frames_float(loudness, samples, count);
            true_peak_add(&true_peak, samples, count);
        }
        // Moves on only after the searches above, which use it as the index of this block's first
        // frame.
        frames += count;
    }

    bool loud_frame(const float* frame) const
    {
        for (int c = 0; c < channels; ++c)
            if (std::fabs(static_cast<double>(frame[c])) > kSilenceLevel) return true;
        return false;
    }

    // Samples beyond full scale, and runs of 3 or more at it, per channel.
    void count_clipped(const float* samples, std::size_t count)
    {
        for (std::size_t i = 0; i < count; ++i) {
            for (int c = 0; c < channels; ++c) {
                const double a = std::fabs(static_cast<double>(samples[i * static_cast<std::size_t>(channels) +
                                                                       static_cast<std::size_t>(c)]));
                int& run = runs[static_cast<std::size_t>(c)];
                if (a > 1.0) {
                    ++figures.clipped;
                    run = 0;
                } else if (a >= 0.9999) {
                    // The third sample in a row brings in the two before it, and each further one
                    // adds itself: a run of 5 gives 3 + 1 + 1 = 5, a run of 2 gives nothing. A
                    // sample beyond 1.0 counts alone and breaks the run, so 1.0, 1.0, 1.2, 1.0
                    // gives 1.
                    if (++run == 3) figures.clipped += 3;
                    else if (run > 3) ++figures.clipped;
                } else {
                    run = 0;
                }
            }
        }
    }

    SoundFigures finish()
    {
        double lufs = 0;
        // Silence gives a loudness of minus infinity, which isfinite() turns away; loudness_ok
        // then stays false and lufs stays 0.
        if (loudness && ebur128_loudness_global(loudness, &lufs) == EBUR128_SUCCESS && std::isfinite(lufs)) {
            figures.loudness_ok = true;
            figures.lufs = lufs;
            double lra = 0;
            if (ebur128_loudness_range(loudness, &lra) == EBUR128_SUCCESS && std::isfinite(lra)) figures.lra = lra;
        }
        double top = 0;
        for (int c = 0; loudness && c < channels; ++c)
            top = std::max(top, true_peak_of(true_peak, static_cast<unsigned>(c)));
        figures.true_peak_dbtp = level_db(top);
        // With no loud frame both silences are the full length. Otherwise, at 48000 Hz with 96000
        // frames, first_loud 24000 and last_loud 71999, the lead is 0.5 s and the tail (96000 - 1
        // - 71999) / 48000 = 0.5 s.
        if (first_loud == ~0ull) {
            figures.leading_silence = figures.trailing_silence = static_cast<double>(frames) / rate;
        } else {
            figures.leading_silence = static_cast<double>(first_loud) / rate;
            figures.trailing_silence = static_cast<double>(frames - 1 - last_loud) / rate;
        }
        return figures;
    }
};

bool is_riff_wave(const std::uint8_t* data, std::size_t size)
{
    // The size test comes first so that a short head is refused before 12 bytes are compared.
    return size >= 12 && std::memcmp(data, "RIFF", 4) == 0 && std::memcmp(data + 8, "WAVE", 4) == 0;
}

// Walks an MP3 that has begun (through a window, when one is given) and
// meters what it yields.
bool meter_walk(SimMp3Walk* walk, Mp3Window* window, SimAudioFile* audio, SoundFigures* figures)
{
    Meter meter;
    float block[sizeof walk->samples / sizeof walk->samples[0]];
    for (;;) {
        if (window) mp3_window_top_up(window, walk);
        const int frames = sim_mp3_walk_next(walk);
        if (frames == 0) break;
        // Channels and rate are taken from the walk after its first decoded frame; an empty runs
        // vector marks a meter that has not begun.
        if (meter.runs.empty()) meter.begin(walk->channels, static_cast<std::uint32_t>(walk->hz));
        // Each sign has its own divisor, so -32768 and 32767 become exactly -1.0 and 1.0. No MP3
        // sample goes beyond full scale, and only runs of 3 or more count as clipped.
        for (int i = 0; i < frames * walk->channels; ++i)
            block[i] = static_cast<float>(walk->pcm[i] / (walk->pcm[i] < 0 ? 32768.0 : 32767.0));
        meter.add(block, static_cast<std::size_t>(frames));
    }
    // Asked only after the walk has run out; on failure the figures stay as the caller cleared
    // them.
    if (!sim_mp3_walk_measurement(*walk, audio)) return false;
    *figures = meter.finish();
    return true;
}

bool measure_mp3(const std::uint8_t* data, std::size_t size, SimAudioFile* audio, SoundFigures* figures)
{
    std::unique_ptr<SimMp3Walk> walk(new SimMp3Walk);
    return sim_mp3_walk_begin(walk.get(), data, size) && meter_walk(walk.get(), nullptr, audio, figures);
}

// A WAV's figures from libsndfile's decoding, a block at a time.
bool meter_sound(SNDFILE* sound, const SF_INFO& info, SoundFigures* figures)
{
    // Takes over the handle: once it is open, every way out closes it. Null means the open failed.
    if (!sound) return false;
    if (info.channels < 1 || info.samplerate < 1) {
        sf_close(sound);
        return false;
    }
    Meter meter;
    meter.begin(info.channels, static_cast<std::uint32_t>(info.samplerate));
    std::vector<float> block(16384);
    // Whole frames that fit the block: 8192 for stereo, 2730 for six channels.
    const sf_count_t per_read = static_cast<sf_count_t>(block.size()) / info.channels;
    for (sf_count_t got; (got = sf_readf_float(sound, block.data(), per_read)) > 0;)
        meter.add(block.data(), static_cast<std::size_t>(got));
    sf_close(sound);
    *figures = meter.finish();
    return true;
}

bool measure_wav(const std::uint8_t* data, std::size_t size, SimAudioFile* audio, SoundFigures* figures)
{
    if (!sim_measure_wav_head(data, size, size, audio)) {
        // What the drivers make of it (MP3 frames in a RIFF file, say): no
        // figures.
        std::unique_ptr<SimMp3Walk> walk(new SimMp3Walk);
        if (!sim_mp3_walk_begin(walk.get(), data, size)) return false;
        while (sim_mp3_walk_next(walk.get()) > 0) {
        }
        return sim_mp3_walk_measurement(*walk, audio);
    }
    SF_INFO info{};
    // Has to outlive the handle opened on it, which meter_sound() closes before this returns.
    SimSoundBytes memory;
    SNDFILE* sound = sim_open_sound_bytes(&memory, data, size, &info);
    return meter_sound(sound, info, figures);
}

}  // namespace

double level_db(double linear)
{
    // Full scale gives 0 dB and 0.5 about -6.02; the fixed floor keeps the logarithm away from
    // zero.
    return linear > 0 ? 20 * std::log10(linear) : -200;
}

bool measure_sound(const std::uint8_t* data, std::size_t size, SimAudioFile* audio, SoundFigures* figures)
{
    *audio = SimAudioFile{};
    *figures = SoundFigures{};
    // RIFF/WAVE bytes are a WAV or nothing: they are never walked as MP3 data.
    if (is_riff_wave(data, size)) return measure_wav(data, size, audio, figures);
    return size > 0 && measure_mp3(data, size, audio, figures);
}

bool measure_sound_file(const std::string& real_path, std::uint64_t size, SimAudioFile* audio, SoundFigures* figures)
{
    *audio = SimAudioFile{};
    *figures = SoundFigures{};
    if (size == 0) return false;
    std::FILE* file = sim_host_open_file(real_path, "rb");
    if (!file) return false;
    std::uint8_t head[12] = {};
    const std::size_t got = std::fread(head, 1, sizeof head, file);
    bool measured = false;
    if (is_riff_wave(head, got)) {
        if (measure_wav_head(file, real_path, size, audio)) {
            // Borrows the open file: meter_sound() closes the libsndfile handle first, and the
            // shared fclose() at the end closes the file.
            HostSoundFile host{file, static_cast<sf_count_t>(size)};
            SF_INFO info;
            SNDFILE* sound = open_host_sound(&host, &info);
            measured = meter_sound(sound, info, figures);
        } else {
            // Not a WAV the drivers read from its head: as the sound card
            // measures it, from as much as it reads.
            std::fclose(file);
            // Returns straight from here, since the file is already closed and must not reach the
            // fclose() below.
            std::vector<std::uint8_t> bytes;
            return sim_read_real_file(real_path, &bytes, kMeasuredHeadBytes) &&
                   measure_sound(bytes.data(), bytes.size(), audio, figures);
        }
    } else {
        std::unique_ptr<SimMp3Walk> walk(new SimMp3Walk);
        Mp3Window window;
        // The window has to start the walk before it can be metered, so a failed start skips
        // meter_walk().
        measured = mp3_window_begin(&window, walk.get(), file, size, kMeasuredHeadBytes) &&
                   meter_walk(walk.get(), &window, audio, figures);
    }
    std::fclose(file);
    return measured;
}
