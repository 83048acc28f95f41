#include "tools/audio/mix_sound.h"

#include <samplerate.h>
#include <sndfile.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/sim/sim_host.h"
#include "platform/sim/sim_sound_bytes.h"
#include "tools/audio/sample_pieces.h"
#include "tools/audio/sound_file_read.h"

namespace {

// Good enough to judge a mix by ear and to measure pitch, and fast enough
// that a mission's sound folder resamples in a moment.
constexpr int kConverter = SRC_SINC_MEDIUM_QUALITY;
// Frames decoded at a time, before conversion, and the floats read at a time
// from a file of many channels: fixed, whatever the file.
constexpr std::size_t kDecodeFrames = 4096;
constexpr std::size_t kWideFloats = 16384;
constexpr float kMinus3dB = 0.70710678f;

std::int32_t signed_le(const std::uint8_t* p, int bytes)
{
    std::uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= static_cast<std::uint32_t>(p[i]) << (8 * (4 - bytes + i));
    return static_cast<std::int32_t>(v);  // left-justified: the sign lands in bit 31
}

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
void fold(const float* frame, int channels, float* left, float* right)
{
    *left = frame[0];
    *right = frame[1];
    for (int c = 2; c < channels; ++c) {
        if (c == 3) continue;
        const float v = frame[c] * kMinus3dB;
        if (c == 2 || c % 2 == 0) *left += v;
        if (c == 2 || c % 2 == 1) *right += v;
    }
}

constexpr const char* kChanged = "the file has changed since it was played";

}  // namespace

struct MixStreamState {
    enum class Kind { samples, wav, mp3 } kind = Kind::samples;
    SimAudioFile format{};
    int out_channels = 1;

    // The sound's frames still to decode (from `first` to its measured end),
    // and frames to decode and drop first (a start inside the sound that the
    // decoder cannot seek to).
    std::uint64_t source_left = 0;
    std::uint64_t skip = 0;
    bool source_done = false;

    // waveOut samples: in memory, or in pieces (a run the replay kept)
    const std::uint8_t* bytes = nullptr;
    const SamplePieces* pieces = nullptr;
    std::vector<std::uint8_t> raw;  // frames of the pieces read back
    std::uint64_t next_frame = 0;
    int width = 0;

    // a WAV file through libsndfile
    SimSoundBytes memory{nullptr, 0, 0};
    SNDFILE* sound = nullptr;
    std::vector<float> wide;

    // an MP3 through the sound card's walk
    std::unique_ptr<SimMp3Walk> walk;
    const std::int16_t* pending = nullptr;  // frames of the last decoded MP3 frame not yet used
    int pending_frames = 0;

    // a file read as it plays: through libsndfile (a WAV), or into the
    // window (an MP3) of which the walk has `walk->left` bytes still to go
    HostSoundFile file;
    Mp3Window window;

    // decoded frames (out_channels each) waiting for the converter
    std::vector<float> in;
    std::size_t in_pos = 0;
    std::size_t in_count = 0;

    SRC_STATE* converter = nullptr;
    double ratio = 1.0;
    std::uint64_t left = 0;  // mix frames still to give
    std::string problem;

    ~MixStreamState()
    {
        if (converter) src_delete(converter);
        if (sound) sf_close(sound);
        if (file.file) std::fclose(file.file);
    }

    // Points `p` at the next `count` frames of waveOut samples: fewer when a
    // kept run cannot be read back.
    std::size_t sample_frames(std::size_t count, const std::uint8_t** p)
    {
        const std::size_t align = format.block_align;
        if (!pieces) {
            *p = bytes + next_frame * align;
            return count;
        }
        *p = raw.data();
        const std::size_t got = sample_pieces_read(*pieces, next_frame * align, raw.data(), count * align);
        if (got < count * align) problem = "the samples kept during the run cannot be read back";
        return got / align;
    }

    // Decodes up to n frames (out_channels floats each) into out; fewer only
    // at the end of the source.
    std::size_t decode(float* out, std::size_t n)
    {
        std::size_t done = 0;
        if (kind == Kind::samples) {
            const int channels = format.channels;
            const bool ieee = format.ieee_float != 0;
            const std::size_t ahead = static_cast<std::size_t>(std::min<std::uint64_t>(n,
                                                                                       format.frames > next_frame
                                                                                           ? format.frames - next_frame
                                                                                           : 0));
            const std::uint8_t* p = nullptr;
            const std::size_t count = ahead ? sample_frames(ahead, &p) : 0;
            float frame[8];
            for (; done < count; ++done, ++next_frame, p += format.block_align) {
                for (int c = 0; c < channels; ++c) frame[c] = sample_value(p + c * width, width, ieee);
                if (out_channels == 1) {
                    out[done] = frame[0];
                } else {
                    fold(frame, channels, &out[2 * done], &out[2 * done + 1]);
                }
            }
        } else if (kind == Kind::wav) {
            const int channels = format.channels;
            const std::size_t per_read = kWideFloats / static_cast<std::size_t>(channels);
            while (done < n) {
                const std::size_t want = n - done < per_read ? n - done : per_read;
                const sf_count_t got = sf_readf_float(sound, wide.data(), static_cast<sf_count_t>(want));
                if (got <= 0) break;
                for (sf_count_t i = 0; i < got; ++i, ++done) {
                    const float* frame = wide.data() + i * channels;
                    if (out_channels == 1) {
                        out[done] = frame[0];
                    } else if (channels == 1) {
                        out[2 * done] = out[2 * done + 1] = frame[0];
                    } else {
                        fold(frame, channels, &out[2 * done], &out[2 * done + 1]);
                    }
                }
            }
        } else {
            while (done < n) {
                if (pending_frames == 0) {
                    mp3_window_top_up(&window, walk.get());
                    const int frames = sim_mp3_walk_next(walk.get());
                    if (frames == 0) break;
                    if (static_cast<std::uint32_t>(walk->hz) != format.rate || walk->channels != format.channels) break;
                    pending = walk->pcm;
                    pending_frames = frames;
                }
                const int c = walk->channels;
                while (pending_frames > 0 && done < n) {
                    out[done * static_cast<std::size_t>(out_channels)] = pending[0] / 32768.0f;
                    if (out_channels == 2) out[2 * done + 1] = pending[c - 1] / 32768.0f;
                    pending += c;
                    --pending_frames;
                    ++done;
                }
            }
        }
        return done;
    }

    // Refills `in` from the source, dropping what lies before the start.
    void fill()
    {
        in_pos = 0;
        in_count = 0;
        while (in_count == 0 && !source_done) {
            std::uint64_t want = kDecodeFrames;
            if (skip == 0 && source_left < want) want = source_left;
            const std::size_t got = decode(in.data(), static_cast<std::size_t>(want));
            if (skip > 0) {
                const std::uint64_t dropped = got < skip ? got : skip;
                skip -= dropped;
                const std::size_t keep = got - static_cast<std::size_t>(dropped);
                std::memmove(in.data(), in.data() + dropped * out_channels, keep * out_channels * sizeof(float));
                in_count = keep < source_left ? keep : static_cast<std::size_t>(source_left);
            } else {
                in_count = got;
            }
            source_left -= in_count;
            if (source_left == 0) source_done = true;
            if (got < want && !source_done) {
                source_done = true;
                if (problem.empty()) problem = kChanged;
            }
        }
    }

    bool start(std::uint64_t first, std::string* why)
    {
        if (!mix_rate_convertible(format.rate, why)) return false;
        out_channels = format.channels == 1 ? 1 : 2;
        in.resize(kDecodeFrames * 2);
        const std::uint64_t total = format.frames;
        if (first > total) first = total;
        source_left = total - first;
        source_done = source_left == 0;
        left = mix_frame(total, format.rate) - mix_frame(first, format.rate);
        if (format.rate != kMixRate) {
            int error = 0;
            converter = src_new(kConverter, out_channels, &error);
            if (!converter) {
                *why = std::string("the converter cannot start: ") + src_strerror(error);
                return false;
            }
            ratio = static_cast<double>(kMixRate) / format.rate;
        }
        return true;
    }
};

std::uint64_t mix_frame(std::uint64_t frame, std::uint32_t rate)
{
    if (rate == 0) return 0;
    if (rate == kMixRate) return frame;
    // Exact for any frame a 4 GiB file can hold: frame < 2^32, kMixRate < 2^16.
    return (frame * kMixRate + rate / 2) / rate;
}

bool mix_rate_convertible(std::uint32_t rate, std::string* why)
{
    if (rate > 0 && src_is_valid_ratio(static_cast<double>(kMixRate) / rate)) return true;
    // The converter's ratio lies within 1/256..256 of the mix rate.
    if (why)
        *why = "the converter cannot take " + std::to_string(rate) + " Hz (it takes " +
               std::to_string(kMixRate / 256 + 1) + " to " + std::to_string(kMixRate * 256ull) + " Hz)";
    return false;
}

namespace {

// Starts waveOut samples of `size` bytes in `format`.
bool start_samples(MixStreamState& s, std::uint64_t size, const SimAudioFile& format, std::uint64_t first,
                   std::string* why)
{
    const int channels = format.channels;
    const int width = channels > 0 ? format.block_align / channels : 0;
    const bool ieee_float = format.ieee_float != 0;
    if (channels <= 0 || channels > 8 || format.rate == 0 || width * channels != format.block_align ||
        !(ieee_float ? (width == 4 || width == 8) : (format.pcm && width >= 1 && width <= 4))) {
        *why = "a sample format the mixdown cannot read";
        return false;
    }
    s.kind = MixStreamState::Kind::samples;
    s.format = format;
    s.format.frames = size / format.block_align;
    s.width = width;
    if (!s.start(first, why)) return false;
    s.next_frame = first < s.format.frames ? first : s.format.frames;
    return true;
}

// Starts a WAV that libsndfile opened (or could not) as info tells.
bool open_sound(MixStreamState& s, const SF_INFO& info, std::uint64_t first, std::string* why)
{
    const SimAudioFile& measured = s.format;
    if (!s.sound || info.channels != measured.channels || info.samplerate != static_cast<int>(measured.rate) ||
        info.frames != static_cast<sf_count_t>(measured.frames)) {
        *why = kChanged;
        return false;
    }
    s.wide.resize(kWideFloats);
    if (!s.start(first, why)) return false;
    if (first > 0 && sf_seek(s.sound, static_cast<sf_count_t>(first), SEEK_SET) < 0) s.skip = first;
    return true;
}

// Starts an MP3 walk that has begun.
bool open_walk(MixStreamState& s, std::uint64_t first, std::string* why)
{
    if (!s.start(first, why)) return false;
    s.skip = first < s.format.frames ? first : s.format.frames;
    return true;
}

}  // namespace

MixStream::MixStream() : state_(new MixStreamState) {}

MixStream::~MixStream() = default;

bool MixStream::open_samples(const std::uint8_t* bytes, std::size_t size, const SimAudioFile& format,
                             std::uint64_t first, std::string* why)
{
    state_->bytes = bytes;
    return start_samples(*state_, size, format, first, why);
}

bool MixStream::open_pieces(const SamplePieces& pieces, const SimAudioFile& format, std::uint64_t first,
                            std::string* why)
{
    state_->pieces = &pieces;
    if (!start_samples(*state_, pieces.size, format, first, why)) return false;
    state_->raw.resize(kDecodeFrames * format.block_align);
    return true;
}

bool MixStream::open_memory(const std::uint8_t* file, std::size_t size, const SimAudioFile& measured,
                            std::uint64_t first, std::string* why)
{
    MixStreamState& s = *state_;
    s.format = measured;
    if (measured.kind == SimAudioKind::wav) {
        s.kind = MixStreamState::Kind::wav;
        SF_INFO info;
        s.sound = sim_open_sound_bytes(&s.memory, file, size, &info);
        return open_sound(s, info, first, why);
    }
    if (measured.kind == SimAudioKind::mp3) {
        s.kind = MixStreamState::Kind::mp3;
        s.walk.reset(new SimMp3Walk);
        if (!sim_mp3_walk_begin(s.walk.get(), file, size)) {
            *why = kChanged;
            return false;
        }
        return open_walk(s, first, why);
    }
    *why = "not a sound the mixdown can read";
    return false;
}

bool MixStream::open_file(const std::string& real_path, const SimAudioFile& measured, std::uint64_t first,
                          std::string* why)
{
    MixStreamState& s = *state_;
    SimHostFile host;
    sim_host_file(real_path, &host);
    if (host.kind == SimHostKind::missing) {
        *why = "the file is gone";
        return false;
    }
    if (host.kind != SimHostKind::file || host.size == 0) {
        *why = kChanged;
        return false;
    }
    s.file.file = sim_host_open_file(real_path, "rb");
    s.file.size = static_cast<sf_count_t>(host.size);
    if (!s.file.file) {
        *why = "the file cannot be read";
        return false;
    }
    s.format = measured;
    if (measured.kind == SimAudioKind::wav) {
        // A WAV measures from its head alone: check that it still does, from
        // as much of it as the sound card read, where a short head does not
        // reach its data.
        std::vector<std::uint8_t> head;
        bool same = false;
        for (std::uint64_t limit : {kWavHeadBytes, kMeasuredHeadBytes}) {
            SimAudioFile now{};
            same = sim_read_real_file(real_path, &head, limit) &&
                   sim_measure_audio_head(head.data(), head.size(), host.size, &now) && now.kind == measured.kind &&
                   now.channels == measured.channels && now.rate == measured.rate && now.frames == measured.frames &&
                   now.format_tag == measured.format_tag && now.data_offset == measured.data_offset;
            if (same || head.size() < limit) break;
        }
        std::vector<std::uint8_t>().swap(head);
        if (!same) {
            *why = kChanged;
            return false;
        }
        s.kind = MixStreamState::Kind::wav;
        SF_INFO info;
        s.sound = open_host_sound(&s.file, &info);
        return open_sound(s, info, first, why);
    }
    if (measured.kind == SimAudioKind::mp3) {
        s.kind = MixStreamState::Kind::mp3;
        s.walk.reset(new SimMp3Walk);
        if (!mp3_window_begin(&s.window, s.walk.get(), s.file.file, host.size, host.size)) {
            *why = kChanged;
            return false;
        }
        return open_walk(s, first, why);
    }
    *why = "not a sound the mixdown can read";
    return false;
}

int MixStream::channels() const
{
    return state_->out_channels;
}

std::uint64_t MixStream::length() const
{
    return state_->left;
}

const std::string& MixStream::problem() const
{
    return state_->problem;
}

std::size_t MixStream::read(float* out, std::size_t frames)
{
    MixStreamState& s = *state_;
    const std::size_t n = frames < s.left ? frames : static_cast<std::size_t>(s.left);
    const std::size_t ch = static_cast<std::size_t>(s.out_channels);
    std::size_t done = 0;
    while (done < n) {
        if (s.in_pos == s.in_count && !s.source_done) s.fill();
        if (!s.converter) {
            if (s.in_pos == s.in_count) break;
            std::size_t k = s.in_count - s.in_pos;
            if (k > n - done) k = n - done;
            std::memcpy(out + done * ch, s.in.data() + s.in_pos * ch, k * ch * sizeof(float));
            s.in_pos += k;
            done += k;
            continue;
        }
        SRC_DATA data{};
        data.data_in = s.in.data() + s.in_pos * ch;
        data.input_frames = static_cast<long>(s.in_count - s.in_pos);
        data.data_out = out + done * ch;
        data.output_frames = static_cast<long>(n - done);
        data.src_ratio = s.ratio;
        data.end_of_input = s.source_done ? 1 : 0;
        const int error = src_process(s.converter, &data);
        if (error != 0) {
            s.problem = std::string("resampling failed: ") + src_strerror(error);
            s.source_done = true;
            s.in_pos = s.in_count;
            break;
        }
        s.in_pos += static_cast<std::size_t>(data.input_frames_used);
        done += static_cast<std::size_t>(data.output_frames_gen);
        if (data.output_frames_gen == 0 && data.input_frames_used == 0) {
            // Drained: the converter may end a frame short of the measured length.
            if (!s.source_done) s.problem = "resampling stalled";
            break;
        }
    }
    // The rest of the measured length, if the source gave out, is silence.
    std::memset(out + done * ch, 0, (n - done) * ch * sizeof(float));
    s.left -= n;
    return n;
}

bool mix_sound_from_bytes(const std::uint8_t* file, std::size_t size, MixSound* out, std::string* why)
{
    SimAudioFile measured{};
    if (!sim_measure_audio(file, size, &measured)) {
        *why = "not a sound the mixdown can read";
        return false;
    }
    MixStream stream;
    if (!stream.open_memory(file, size, measured, 0, why)) return false;
    out->channels = stream.channels();
    out->samples.assign(static_cast<std::size_t>(stream.length()) * static_cast<std::size_t>(out->channels), 0.0f);
    const std::uint64_t total = stream.length();
    for (std::uint64_t done = 0; done < total;)
        done += stream.read(out->samples.data() + done * static_cast<std::size_t>(out->channels), 16384);
    if (!stream.problem().empty()) {
        *why = stream.problem();
        return false;
    }
    return true;
}
