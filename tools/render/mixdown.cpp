#include "tools/render/mixdown.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>

#include "platform/sim/sim_host.h"
#include "platform/sim/sim_multimedia.h"
#include "tools/audio/mix_sound.h"
#include "tools/audio/sample_pieces.h"
#include "tools/replay/sound_record.h"

namespace {

constexpr std::size_t kBlockFrames = 16384;
constexpr std::uint32_t kBytesPerFrame = 4;  // stereo, 16-bit
constexpr std::uint32_t kHeaderBytes = 44;
constexpr std::uint64_t kMaxFrames = (0xFFFFFFFFull - (kHeaderBytes - 8)) / kBytesPerFrame;

std::uint64_t ms_to_frame(std::uint64_t ms)
{
    return (ms * (kMixRate / 10) + 50) / 100;
}

// Sounds that several plays share (a loop's passes, a track that many
// stages reuse) are rendered once and kept until their last play while each
// is at most kKeepBytes and all kept at one time stay within kKeptBudget;
// every other play decodes and resamples its own part as it sounds. Either
// way the memory of a run is bounded by what plays at one time.
constexpr std::uint64_t kKeepBytes = 16ull << 20;
constexpr std::uint64_t kKeptBudget = 64ull << 20;

// One start of a source, in mix frames: from `begin` until `end` (exclusive),
// from the sound's frame `first` (at its own rate). A sound that is paused
// and resumed is two plays.
struct Play {
    int source;
    int block;  // waveOut: the samples in the sample store; MCI: -1
    std::uint64_t begin;
    std::uint64_t end;
    std::uint64_t first;
    int content;  // the sound it plays (MixPlan::contents)
};

// One distinct sound: a file that MCI played, or bytes written to waveOut
// (the same bytes in the same format on any device are the same sound).
struct Content {
    int play;   // its first play: the source to render it from
    int plays;  // how many plays it has
    std::uint64_t first_begin;
    std::uint64_t last_end;  // the mix frame after which nothing plays it
    std::uint64_t bytes;     // its whole rendition at the mix rate
    bool keep;               // rendered once for all its plays
    bool rendered;
    bool failed;
    int channels;
    std::vector<float> samples;
};

struct GainStep {
    std::uint64_t frame;
    float gain;
};

// The plays, sorted by start, the sounds they play, the volume steps of
// each source, and the samples of the waveOut runs.
struct MixPlan {
    std::vector<Play> plays;
    std::vector<Content> contents;
    std::vector<std::vector<GainStep>> gains;  // per source; empty: full level
    std::vector<std::string> names;            // per source, for notes
    const SampleStore* samples = nullptr;
};

// The kept samples of a waveOut play.
const SamplePieces& samples_of(const MixPlan& plan, const Play& p)
{
    return plan.samples->blocks[static_cast<std::size_t>(p.block)].bytes;
}

// FNV-1a of a kept run's bytes, read back a piece at a time.
std::uint64_t fnv1a(const SamplePieces& block)
{
    std::uint64_t h = 1469598103934665603ull;
    std::vector<std::uint8_t> piece(1 << 16);
    std::size_t got = 0;
    for (std::uint64_t at = 0; (got = sample_pieces_read(block, at, piece.data(), piece.size())) > 0; at += got)
        for (std::size_t i = 0; i < got; ++i) h = (h ^ piece[i]) * 1099511628211ull;
    return h;
}

// What identifies a sound: for a file, the file itself (a hard link is the
// same file) as measured; for waveOut, its bytes and format.
std::string content_key(const MixPlan& plan, const Play& p)
{
    const SimSoundSource& s = sim.sound.sources[static_cast<std::size_t>(p.source)];
    const SimAudioFile& a = s.audio;
    std::string format = std::to_string(a.rate) + "/" + std::to_string(a.channels) + "/" +
                         std::to_string(a.block_align) + "/" + std::to_string(a.bits) + "/" +
                         std::to_string(a.format_tag) + "/" + std::to_string(a.frames);
    if (p.block >= 0) {
        const SamplePieces& block = samples_of(plan, p);
        return "samples:" + format + ":" + std::to_string(block.size) + ":" + std::to_string(fnv1a(block));
    }
    SimHostFile file;
    sim_host_file(s.real_path, &file);
    if (file.kind == SimHostKind::missing) return "path:" + s.real_path;
    // Without an identity from the host, the path names the file.
    const std::string which = file.index ? std::to_string(file.volume) + ":" + std::to_string(file.index)
                                         : "path:" + s.real_path;
    return "file:" + format + ":" + which + ":" + std::to_string(file.size);
}

// Groups the plays by the sound they play and chooses which sounds are kept.
void find_contents(MixPlan* plan)
{
    std::map<std::string, int> known;
    std::map<int, int> by_block;
    for (std::size_t i = 0; i < plan->plays.size(); ++i) {
        Play& p = plan->plays[i];
        int content = -1;
        auto block = p.block >= 0 ? by_block.find(p.block) : by_block.end();
        if (block != by_block.end()) {
            content = block->second;
        } else {
            const std::string key = content_key(*plan, p);
            auto found = known.find(key);
            if (found != known.end()) {
                content = found->second;
            } else {
                content = static_cast<int>(plan->contents.size());
                const SimSoundSource& s = sim.sound.sources[static_cast<std::size_t>(p.source)];
                const std::uint64_t frames = p.block >= 0 ? samples_of(*plan, p).size /
                                                                std::max<std::uint16_t>(s.audio.block_align, 1)
                                                          : s.audio.frames;
                Content c{};
                c.play = static_cast<int>(i);
                c.first_begin = p.begin;
                c.bytes = mix_frame(frames, s.audio.rate) * (s.audio.channels == 1 ? 1 : 2) * sizeof(float);
                plan->contents.push_back(std::move(c));
                known.emplace(key, content);
            }
            if (p.block >= 0) by_block.emplace(p.block, content);
        }
        p.content = content;
        Content& c = plan->contents[static_cast<std::size_t>(content)];
        ++c.plays;
        c.last_end = std::max(c.last_end, p.end);
    }
    // In the order they first play: keep a shared sound while the kept ones
    // that still play then leave room for it.
    std::vector<int> kept;
    std::uint64_t kept_bytes = 0;
    for (std::size_t i = 0; i < plan->contents.size(); ++i) {
        Content& c = plan->contents[i];
        for (std::size_t k = 0; k < kept.size();) {
            const Content& other = plan->contents[static_cast<std::size_t>(kept[k])];
            if (other.last_end <= c.first_begin) {
                kept_bytes -= other.bytes;
                kept[k] = kept.back();
                kept.pop_back();
            } else {
                ++k;
            }
        }
        if (c.plays < 2 || c.bytes > kKeepBytes || kept_bytes + c.bytes > kKeptBudget) continue;
        c.keep = true;
        kept.push_back(static_cast<int>(i));
        kept_bytes += c.bytes;
    }
}

MixPlan plan_mix(const SoundRecord& record, const SampleStore& samples, std::uint64_t total, MixdownResult* result)
{
    MixPlan plan;
    plan.samples = &samples;
    plan.gains.resize(sim.sound.sources.size());
    plan.names.resize(sim.sound.sources.size());
    for (std::size_t i = 0; i < record.sources.size(); ++i) {
        for (const VolumeStep& step : record.sources[i].volumes)
            plan.gains[i].push_back(GainStep{ms_to_frame(step.time_ms), static_cast<float>(step.volume) / 1000.0f});
        const std::string& path = record.sources[i].path;
        plan.names[i] = path.empty() ? sim.sound.sources[i].name : file_name_of(path);
    }
    bool missing_samples = false;
    for (const SoundPlay& p : record.plays) {
        const SimSoundSource& s = sim.sound.sources[static_cast<std::size_t>(p.source)];
        const std::uint32_t rate = s.audio.rate;
        Play play{};
        play.source = p.source;
        play.block = p.block;
        play.first = p.first_frame;
        play.begin = ms_to_frame(p.start_ms);
        play.end = play.begin + (mix_frame(p.first_frame + p.frames, rate) - mix_frame(p.first_frame, rate));
        if (p.stopped) play.end = std::min(play.end, ms_to_frame(p.stop_ms));
        play.end = std::min(play.end, total);
        if (play.end <= play.begin) continue;
        if (s.route == SimRoute::waveout &&
            (p.block < 0 || static_cast<std::size_t>(p.block) >= samples.blocks.size())) {
            missing_samples = true;
            continue;
        }
        plan.plays.push_back(play);
    }
    if (missing_samples)
        result->notes.push_back("waveOut: the samples were not kept during the run (sim.sound.keep_samples)");
    std::stable_sort(plan.plays.begin(), plan.plays.end(),
                     [](const Play& a, const Play& b) { return a.begin < b.begin; });
    find_contents(&plan);
    return plan;
}

// A play being mixed: its own stream, or none (a kept sound, or one that
// cannot be rendered).
struct ActivePlay {
    std::size_t play;
    std::unique_ptr<MixStream> stream;
};

// Notes each reason once per sound, however often it plays.
void note(MixdownResult* result, const std::string& text)
{
    for (const std::string& n : result->notes)
        if (n == text) return;
    result->notes.push_back(text);
}

// A stream of play p's sound from its frame `first`; null (and noted) when
// it cannot be rendered.
std::unique_ptr<MixStream> open_stream(const Play& p, std::uint64_t first, const MixPlan& plan, MixdownResult* result)
{
    const SimSoundSource& s = sim.sound.sources[static_cast<std::size_t>(p.source)];
    std::unique_ptr<MixStream> stream(new MixStream);
    std::string why;
    bool ok = false;
    if (p.block >= 0) {
        ok = stream->open_pieces(samples_of(plan, p), s.audio, first, &why);
    } else {
        ok = stream->open_file(s.real_path, s.audio, first, &why);
    }
    if (ok) return stream;
    note(result, plan.names[static_cast<std::size_t>(p.source)] + ": " + why + "; left silent");
    return nullptr;
}

// Renders a kept sound whole, from its first play's source.
void render(Content* c, const MixPlan& plan, MixdownResult* result)
{
    c->rendered = true;
    const Play& p = plan.plays[static_cast<std::size_t>(c->play)];
    std::unique_ptr<MixStream> stream = open_stream(p, 0, plan, result);
    if (!stream) {
        c->failed = true;
        return;
    }
    c->channels = stream->channels();
    const std::uint64_t frames = stream->length();
    c->samples.assign(static_cast<std::size_t>(frames) * static_cast<std::size_t>(c->channels), 0.0f);
    for (std::uint64_t done = 0; done < frames;)
        done += stream->read(c->samples.data() + done * static_cast<std::size_t>(c->channels), kBlockFrames);
    if (!stream->problem().empty())
        note(result,
             plan.names[static_cast<std::size_t>(p.source)] + ": " + stream->problem() + "; silent from there on");
}

// The frames [from, to) of a play of a kept sound, silent past its end.
const float* kept_frames(const Content& c, const Play& p, std::uint64_t from, std::uint64_t to,
                         std::vector<float>* scratch)
{
    const SimSoundSource& s = sim.sound.sources[static_cast<std::size_t>(p.source)];
    const std::uint64_t at = mix_frame(p.first, s.audio.rate) + (from - p.begin);
    const std::uint64_t frames = c.samples.size() / static_cast<std::size_t>(c.channels);
    const std::size_t ch = static_cast<std::size_t>(c.channels);
    if (at + (to - from) <= frames) return c.samples.data() + at * ch;
    float* out = scratch->data();
    const std::uint64_t have = at < frames ? frames - at : 0;
    if (have > 0) std::memcpy(out, c.samples.data() + at * ch, have * ch * sizeof(float));
    std::memset(out + have * ch, 0, ((to - from) - have) * ch * sizeof(float));
    return out;
}

// Adds frames [from, to) of one play, given in `in`, into the block that
// starts at `base`.
void mix_into(float* block, std::uint64_t base, const float* in, int channels, const std::vector<GainStep>& steps,
              std::uint64_t from, std::uint64_t to)
{
    auto step = std::upper_bound(steps.begin(), steps.end(), from,
                                 [](std::uint64_t f, const GainStep& s) { return f < s.frame; });
    float gain = step == steps.begin() ? 1.0f : (step - 1)->gain;
    while (from < to) {
        std::uint64_t until = step == steps.end() ? to : std::min(to, step->frame);
        if (gain != 0.0f) {
            float* out = block + 2 * (from - base);
            const std::uint64_t count = until - from;
            if (channels == 1) {
                for (std::uint64_t i = 0; i < count; ++i) {
                    const float v = in[i] * gain;
                    out[2 * i] += v;
                    out[2 * i + 1] += v;
                }
            } else {
                for (std::uint64_t i = 0; i < 2 * count; ++i) out[i] += in[i] * gain;
            }
        }
        in += (until - from) * static_cast<std::uint64_t>(channels);
        from = until;
        if (step != steps.end() && step->frame <= from) gain = (step++)->gain;
    }
}

void put_le(std::uint8_t* p, std::uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

void wav_header(std::uint8_t header[kHeaderBytes], std::uint64_t frames)
{
    const std::uint32_t data = static_cast<std::uint32_t>(frames * kBytesPerFrame);
    std::memcpy(header, "RIFF", 4);
    put_le(header + 4, data + kHeaderBytes - 8, 4);
    std::memcpy(header + 8, "WAVEfmt ", 8);
    put_le(header + 16, 16, 4);
    put_le(header + 20, 1, 2);  // PCM
    put_le(header + 22, 2, 2);
    put_le(header + 24, kMixRate, 4);
    put_le(header + 28, kMixRate * kBytesPerFrame, 4);
    put_le(header + 32, kBytesPerFrame, 2);
    put_le(header + 34, 16, 2);
    std::memcpy(header + 36, "data", 4);
    put_le(header + 40, data, 4);
}

class Progress {
public:
    Progress(bool on, std::uint64_t total) : on_(on), total_(total) {}
    void show(std::uint64_t done)
    {
        if (!on_) return;
        auto now = std::chrono::steady_clock::now();
        if (shown_ && now - last_ < std::chrono::milliseconds(250)) return;
        shown_ = true;
        last_ = now;
        std::fprintf(stderr, "\rsoundtether-sim: mixing %3d%% (%llu of %llu s)",
                     total_ ? static_cast<int>(done * 100 / total_) : 100,
                     static_cast<unsigned long long>(done / kMixRate),
                     static_cast<unsigned long long>(total_ / kMixRate));
    }
    void done()
    {
        if (on_ && shown_) std::fprintf(stderr, "\rsoundtether-sim: mixing done%30s\n", "");
    }

private:
    bool on_;
    std::uint64_t total_;
    bool shown_ = false;
    std::chrono::steady_clock::time_point last_;
};

}  // namespace

std::uint64_t mixdown_max_ms()
{
    return kMaxFrames * 1000 / kMixRate;
}

bool write_mixdown(const std::string& path, const char* label, std::uint64_t end_ms, const std::string& trace,
                   const SampleStore& samples, bool show_progress, MixdownResult* result, std::string* error)
{
    if (end_ms > mixdown_max_ms()) {
        *error = std::string(label) + ": the run lasts longer than one WAV file can hold (" +
                 std::to_string(mixdown_max_ms() / 1000) + " s)";
        return false;
    }
    const std::uint64_t total = ms_to_frame(end_ms);
    MixPlan plan = plan_mix(read_sound_record(trace), samples, total, result);

    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) {
        *error = std::string(label) + ": cannot write '" + path + "'";
        return false;
    }
    std::uint8_t header[kHeaderBytes];
    wav_header(header, total);
    bool ok = std::fwrite(header, 1, sizeof header, out) == sizeof header;

    std::vector<float> block(2 * kBlockFrames);
    std::vector<float> scratch(2 * kBlockFrames);
    std::vector<std::uint8_t> pcm(kBytesPerFrame * kBlockFrames);
    std::vector<ActivePlay> active;
    std::vector<int> finished;
    std::size_t next = 0;
    Progress progress(show_progress, total);
    for (std::uint64_t base = 0; ok && base < total; base += kBlockFrames) {
        const std::uint64_t limit = std::min<std::uint64_t>(base + kBlockFrames, total);
        std::fill(block.begin(), block.end(), 0.0f);
        while (next < plan.plays.size() && plan.plays[next].begin < limit) {
            const Play& p = plan.plays[next];
            Content& c = plan.contents[static_cast<std::size_t>(p.content)];
            if (c.keep && !c.rendered) render(&c, plan, result);
            active.push_back(ActivePlay{next, c.keep ? nullptr : open_stream(p, p.first, plan, result)});
            ++next;
        }
        for (std::size_t i = 0; i < active.size();) {
            const Play& p = plan.plays[active[i].play];
            Content& c = plan.contents[static_cast<std::size_t>(p.content)];
            MixStream* stream = active[i].stream.get();
            const std::uint64_t from = std::max(p.begin, base), to = std::min(p.end, limit);
            const std::vector<GainStep>& steps = plan.gains[static_cast<std::size_t>(p.source)];
            if (stream) {
                stream->read(scratch.data(), static_cast<std::size_t>(to - from));
                mix_into(block.data(), base, scratch.data(), stream->channels(), steps, from, to);
            } else if (c.keep && !c.failed) {
                mix_into(block.data(), base, kept_frames(c, p, from, to, &scratch), c.channels, steps, from, to);
            }
            if (p.end <= limit) {
                // Done: its decoder and converter go with it, and a kept
                // sound after its last play.
                if (stream && !stream->problem().empty())
                    note(result, plan.names[static_cast<std::size_t>(p.source)] + ": " + stream->problem() +
                                     "; silent from there on");
                if (c.keep && c.last_end <= limit) finished.push_back(p.content);
                active[i] = std::move(active.back());
                active.pop_back();
            } else {
                ++i;
            }
        }
        for (int content : finished)
            std::vector<float>().swap(plan.contents[static_cast<std::size_t>(content)].samples);
        finished.clear();
        const std::size_t n = static_cast<std::size_t>(limit - base);
        for (std::size_t i = 0; i < 2 * n; ++i) {
            // Clipped, never wrapped; a NaN from a broken float file is silence.
            float v = block[i] * 32768.0f;
            v = std::isnan(v) ? 0.0f : v > 32767.0f ? 32767.0f : v < -32768.0f ? -32768.0f : v;
            const long sample = std::lrint(v);
            pcm[2 * i] = static_cast<std::uint8_t>(sample & 0xFF);
            pcm[2 * i + 1] = static_cast<std::uint8_t>((sample >> 8) & 0xFF);
        }
        ok = std::fwrite(pcm.data(), kBytesPerFrame, n, out) == n;
        progress.show(limit);
    }
    progress.done();
    ok = std::fclose(out) == 0 && ok;
    if (!ok) *error = std::string(label) + ": writing '" + path + "' failed";
    return ok;
}
