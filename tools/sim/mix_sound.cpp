/*
 * Turns stored audio into interleaved float samples at the mix rate, with one channel for mono and
 * two for the rest. There are two ways in: raw sample bytes, and a file read again from disk. A
 * WAV file is measured afresh and then takes the raw path, while an MP3 is decoded piece by piece.
 * Both end in a Resampler that appends to the caller's MixSound, fed in playing order, told which
 * feed is the last, then closed with finish(). On failure *why holds the reason and *out may be
 * partly filled.
 */
#include "tools/sim/mix_sound.h"

#include <samplerate.h>

#include <cstdio>
#include <cstring>

#include "platform/minimp3/minimp3_headers.h"

namespace {

// Good enough to judge a mix by ear and to measure pitch, and fast enough
// that a mission's sound folder resamples in a moment.
constexpr int kConverter = SRC_SINC_MEDIUM_QUALITY;
constexpr std::size_t kChunkFrames = 8192;
constexpr float kMinus3dB = 0.70710678f;

// Feeds float frames (one or two channels) through libsamplerate, or straight
// through when the rate already is the mix rate, into a MixSound.
class Resampler {
public:
    // Clears the caller's MixSound at once, so earlier contents are lost even if decoding fails
    // later. If src_new fails, state_ stays null and error_ holds the cause, which the first
    // feed() reports by returning false.
    Resampler(int channels, std::uint32_t rate, MixSound* out) : channels_(channels), rate_(rate), out_(out)
    {
        out_->channels = channels;
        out_->samples.clear();
        if (rate_ != kMixRate) state_ = src_new(kConverter, channels, &error_);
    }
    ~Resampler()
    {
        if (state_) src_delete(state_);
    }
    Resampler(const Resampler&) = delete;
    Resampler& operator=(const Resampler&) = delete;

    // Appends count frames, converted if needed. The last call must pass last = true, because the
    // converter holds back some frames until it knows the input has ended; a count of 0 is fine
    // for that call.
    bool feed(const float* frames, std::size_t count, bool last)
    {
        if (rate_ == kMixRate) {
            out_->samples.insert(out_->samples.end(), frames, frames + count * static_cast<std::size_t>(channels_));
            return true;
        }
        if (!state_) return false;
        const double ratio = static_cast<double>(kMixRate) / rate_;
        std::vector<float>& block = block_;
        // Sized once, for a full chunk plus some slack: at 22050 Hz the ratio is 2, giving 8192 *
        // 2 + 64 = 16448 frames. A larger output isn't lost, as the loop below goes round again.
        if (block.empty()) block.resize((static_cast<std::size_t>(kChunkFrames * ratio) + 64) * channels_);
        SRC_DATA data{};
        data.data_in = frames;
        data.input_frames = static_cast<long>(count);
        data.src_ratio = ratio;
        data.end_of_input = last ? 1 : 0;
        for (;;) {
            data.data_out = block.data();
            data.output_frames = static_cast<long>(block.size() / static_cast<std::size_t>(channels_));
            if ((error_ = src_process(state_, &data)) != 0) return false;
            out_->samples.insert(out_->samples.end(), block.begin(),
                                 block.begin() + data.output_frames_gen * channels_);
            data.data_in += data.input_frames_used * channels_;
            data.input_frames -= data.input_frames_used;
            // Input used up is enough in mid-stream, but after the last feed the loop runs on
            // until a pass yields nothing, which drains the converter's tail.
            if (data.input_frames == 0 && (!last || data.output_frames_gen == 0)) return true;
        }
    }

    // Exactly the length the sound has at the mix rate: the converter may
    // give a frame more or less at the end.
    void finish(std::uint64_t source_frames)
    {
        out_->samples.resize(mix_frame(source_frames, rate_) * static_cast<std::size_t>(channels_), 0.0f);
    }

    const char* error() const { return src_strerror(error_); }

private:
    int channels_;
    std::uint32_t rate_;
    MixSound* out_;
    SRC_STATE* state_ = nullptr;
    int error_ = 0;
    std::vector<float> block_;  // the converter's output, reused
};

// Shifts the bytes to the top of the word, so any width shares one full scale of 2^31. The 16-bit
// bytes 00 40 become 0x40000000, which sample_value turns into 0.5.
std::int32_t signed_le(const std::uint8_t* p, int bytes)
{
    std::uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= static_cast<std::uint32_t>(p[i]) << (8 * (4 - bytes + i));
    return static_cast<std::int32_t>(v);  // left-justified: the sign lands in bit 31
}

// Float samples are copied out with memcpy since p need not be aligned. One-byte PCM is unsigned
// with its zero at 128, so 192 gives 0.5; wider PCM is signed. Float input isn't clamped here and
// may exceed 1.
float sample_value(const std::uint8_t* p, int bytes, bool ieee_float)
{
    if (ieee_float) {
        if (bytes == 4) {
            float f;
            std::memcpy(&f, p, 4);
            return f;
        }
        double d;
        std::memcpy(&d, p, 8);
        return static_cast<float>(d);
    }
    if (bytes == 1) return (static_cast<float>(p[0]) - 128.0f) / 128.0f;
    return static_cast<float>(signed_le(p, bytes) / 2147483648.0);
}

// More than two channels are folded into two the usual way for WAVE's
// channel order (front left, front right, centre, LFE, then surround pairs):
// the centre into both sides at -3 dB, the LFE left out, each surround
// channel into its side at -3 dB.
void fold(const std::uint8_t* frame, int channels, int width, bool ieee_float, float* left, float* right)
{
    *left = sample_value(frame, width, ieee_float);
    *right = sample_value(frame + width, width, ieee_float);
    // Stereo skips this loop. With six channels, 4 goes left and 5 goes right, so the left side is
    // c0 + 0.707 * (c2 + c4). Sums may pass full scale; the mixdown clips only its final output.
    for (int c = 2; c < channels; ++c) {
        if (c == 3) continue;
        float v = sample_value(frame + c * width, width, ieee_float) * kMinus3dB;
        if (c == 2 || c % 2 == 0) *left += v;
        if (c == 2 || c % 2 == 1) *right += v;
    }
}

}  // namespace

// Rounds by adding half the divisor: frame 100 at 48000 Hz is 91.875, so 92. A rate of 0 gives 0
// instead of dividing by it.
std::uint64_t mix_frame(std::uint64_t frame, std::uint32_t rate)
{
    if (rate == 0) return 0;
    if (rate == kMixRate) return frame;
    // Exact for any frame a 4 GiB file can hold: frame < 2^32, kMixRate < 2^16.
    return (frame * kMixRate + rate / 2) / rate;
}

bool mix_sound_from_samples(const std::uint8_t* bytes, std::size_t size, const SimAudioFile& format,
                            MixSound* out, std::string* why)
{
    const int channels = format.channels;
    const int width = channels > 0 ? format.block_align / channels : 0;
    const bool ieee_float = format.ieee_float != 0;
    // Width comes from block_align, not from the bit count. Stereo with block_align 6 has width 3,
    // while 5 gives width 2 and is refused as 2 * 2 is not 5. A block_align of 0 fails too, which
    // the division below relies on.
    if (channels <= 0 || format.rate == 0 || width * channels != format.block_align ||
        !(ieee_float ? (width == 4 || width == 8) : (format.pcm && width >= 1 && width <= 4))) {
        *why = "a sample format the mixdown cannot read";
        return false;
    }
    // An incomplete frame at the end is dropped.
    const std::size_t frames = size / format.block_align;
    Resampler resampler(channels == 1 ? 1 : 2, format.rate, out);
    std::vector<float> chunk(kChunkFrames * 2);
    std::size_t done = 0;
    // Runs once even for zero frames, so the resampler still gets its closing feed.
    do {
        const std::size_t n = frames - done < kChunkFrames ? frames - done : kChunkFrames;
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint8_t* frame = bytes + (done + i) * format.block_align;
            if (channels == 1) {
                chunk[i] = sample_value(frame, width, ieee_float);
            } else {
                fold(frame, channels, width, ieee_float, &chunk[2 * i], &chunk[2 * i + 1]);
            }
        }
        done += n;
        if (!resampler.feed(chunk.data(), n, done == frames)) {
            *why = std::string("resampling failed: ") + resampler.error();
            return false;
        }
    } while (done < frames);
    resampler.finish(frames);
    return true;
}

namespace {

bool read_whole_file(const std::string& path, std::vector<std::uint8_t>* bytes)
{
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (!in) return false;
    std::uint8_t block[65536];
    std::size_t n;
    while ((n = std::fread(block, 1, sizeof block, in)) > 0) bytes->insert(bytes->end(), block, block + n);
    // fread returns 0 both at the end and on an error, so the stream's error flag must be read
    // before it is closed.
    bool ok = std::ferror(in) == 0;
    std::fclose(in);
    return ok;
}

// Decodes as the sound card measured it (sim_mp3_walk_next).
bool decode_mp3(const std::vector<std::uint8_t>& file, const SimAudioFile& measured, MixSound* out,
                std::string* why)
{
    // Static, so these buffers are shared by all calls and only one decode may run at a time.
    static SimMp3Walk walk;
    static float chunk[MINIMP3_MAX_SAMPLES_PER_FRAME];
    std::uint64_t frames = 0;
    Resampler resampler(measured.channels == 1 ? 1 : 2, measured.rate, out);
    if (sim_mp3_walk_begin(&walk, file.data(), file.size())) {
        while (const int samples = sim_mp3_walk_next(&walk)) {
            // A change of rate or channels ends the decode, as the resampler is set up for one
            // format. The frame total below then decides whether what was decoded matches the
            // measurement.
            if (static_cast<std::uint32_t>(walk.hz) != measured.rate || walk.channels != measured.channels) break;
            for (int i = 0; i < samples * walk.channels; ++i) chunk[i] = walk.pcm[i] / 32768.0f;
            if (!resampler.feed(chunk, static_cast<std::size_t>(samples), false)) {
                *why = std::string("resampling failed: ") + resampler.error();
                return false;
            }
            frames += static_cast<std::uint64_t>(samples);
        }
    }
    if (frames != measured.frames) {
        *why = "the file has changed since it was played";
        return false;
    }
    // The loop can't tell which piece is the last, so an empty closing feed drains the converter
    // here.
    if (!resampler.feed(chunk, 0, true)) {
        *why = std::string("resampling failed: ") + resampler.error();
        return false;
    }
    resampler.finish(frames);
    return true;
}

}  // namespace

bool mix_sound_from_file(const std::string& real_path, const SimAudioFile& measured, MixSound* out,
                         std::string* why)
{
    std::vector<std::uint8_t> file;
    if (!read_whole_file(real_path, &file)) {
        *why = "the file is gone";
        return false;
    }
    if (measured.kind == SimAudioKind::mp3) return decode_mp3(file, measured, out, why);

    // The old offset and length are applied to bytes read just now, so the layout must match in
    // full before they are used.
    SimAudioFile now{};
    if (measured.kind != SimAudioKind::wav || !sim_measure_audio(file.data(), file.size(), &now) ||
        now.kind != measured.kind || now.channels != measured.channels || now.rate != measured.rate ||
        now.block_align != measured.block_align || now.frames != measured.frames ||
        now.data_offset != measured.data_offset || now.pcm != measured.pcm || now.ieee_float != measured.ieee_float) {
        *why = "the file has changed since it was played";
        return false;
    }
    return mix_sound_from_samples(file.data() + measured.data_offset,
                                  static_cast<std::size_t>(measured.frames) * measured.block_align, measured, out, why);
}
