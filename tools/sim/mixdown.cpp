/*
 * Renders the recorded sounds of a run into one 16-bit stereo WAV file at the mix rate.
 * write_mixdown has plan_mix turn the sound record into plays sorted by start, which point by
 * index at shared contents, then mixes block by block. A content is loaded when its first play
 * comes up and released after its last, so memory follows what is sounding. Source and block
 * numbers in the record index the global sim_sound, which must still hold the run's state. A sound
 * that can't be loaded becomes a note and silence; an overlong run or a failing output file ends
 * the call with an error.
 */
#include "tools/sim/mixdown.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <unordered_map>

#include "platform/sim/sim_multimedia.h"
#include "tools/sim/mix_sound.h"
#include "tools/sim/sound_record.h"

namespace {

// About 0.37 s at the mix rate; contents are loaded and released at this grain.
constexpr std::size_t kBlockFrames = 16384;
constexpr std::uint32_t kBytesPerFrame = 4;  // stereo, 16-bit
constexpr std::uint32_t kHeaderBytes = 44;
// The RIFF size field has 32 bits and counts the data plus 36 header bytes, which leaves room for
// 1073741814 whole frames, or about 6 hours 45 minutes.
constexpr std::uint64_t kMaxFrames = (0xFFFFFFFFull - (kHeaderBytes - 8)) / kBytesPerFrame;

// Integer form of ms * 44.1, rounded to nearest: 10 ms is frame 441, and 15 ms (661.5) is frame
// 662.
std::uint64_t ms_to_frame(std::uint64_t ms)
{
    return (ms * (kMixRate / 10) + 50) / 100;
}

// One distinct sound: a file that MCI played, or the bytes written to
// waveOut (the same bytes played again on any device are the same sound).
struct Content {
    int source;  // a source that played it: the format, and for MCI the file
    int block;   // waveOut: the block of samples; MCI: -1
    std::uint64_t last_frame;  // the mix frame after which nothing plays it
    // Set after the first attempt, even a failed one, so a bad sound is noted once and a released
    // one isn't loaded again.
    int loaded;
    int failed;
    MixSound sound;
};

// Mix frame f, with begin <= f < end, takes content frame offset + (f - begin). Content is
// referred to by index because the vector of contents grows during planning.
struct Play {
    int content;
    int source;
    std::uint64_t begin;   // mix frames
    std::uint64_t end;     // exclusive
    std::uint64_t offset;  // frame of the content at `begin`
};

// The gain holds from this frame until the next step of the same source.
struct GainStep {
    std::uint64_t frame;
    float gain;
};

// Equal hashes don't prove equal bytes: waveOut blocks are compared in full afterwards, while
// files rely on the hash together with their size and measurements.
std::uint64_t fnv1a(const std::vector<std::uint8_t>& bytes)
{
    std::uint64_t h = 1469598103934665603ull;
    for (std::uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
    return h;
}

// A file's identity for sharing its decoded sound: its size and hash, or
// its path when it cannot be read (it is then reported when loaded).
std::string content_key(const std::string& real_path)
{
    std::FILE* in = std::fopen(real_path.c_str(), "rb");
    // A readable file's key starts with a digit, so this prefix can't clash with one.
    if (!in) return "path:" + real_path;
    std::vector<std::uint8_t> bytes;
    std::uint8_t block[65536];
    std::size_t n;
    while ((n = std::fread(block, 1, sizeof block, in)) > 0) bytes.insert(bytes.end(), block, block + n);
    std::fclose(in);
    return std::to_string(bytes.size()) + ":" + std::to_string(fnv1a(bytes));
}

// The same bytes under another format are another sound: at 22050 Hz they last twice as long as at
// 44100.
bool same_format(const SimAudioFile& a, const SimAudioFile& b)
{
    return a.channels == b.channels && a.rate == b.rate && a.block_align == b.block_align && a.pcm == b.pcm &&
           a.ieee_float == b.ieee_float && a.bits == b.bits;
}

// The contents and the plays, sorted by start.
struct MixPlan {
    std::vector<Content> contents;
    std::vector<Play> plays;
    std::vector<std::vector<GainStep>> gains;  // per source; empty: full level
    // Runs parallel to contents: whoever adds a content must add its name too.
    std::vector<std::string> names;            // per content, for notes
};

MixPlan plan_mix(const SoundRecord& record, std::uint64_t total, MixdownResult* result)
{
    MixPlan plan;
    plan.gains.resize(sim_sound.sources.size());
    // Volume 1000 is full level and 500 is half. Steps keep the record's order, and mix_into's
    // binary search needs them ascending in time.
    for (std::size_t i = 0; i < record.sources.size(); ++i)
        for (const VolumeStep& step : record.sources[i].volumes)
            plan.gains[i].push_back(GainStep{ms_to_frame(step.time_ms), static_cast<float>(step.volume) / 1000.0f});

    // Lookups that keep a sound from being stored or hashed twice: content by file key, file key
    // by path, contents by byte hash, and content by block, where -1 means not looked up yet.
    std::map<std::string, int> file_contents;
    std::map<std::string, std::string> file_keys;
    std::unordered_map<std::uint64_t, std::vector<int>> block_contents;
    std::vector<int> content_of_block(sim_sound.blocks.size(), -1);
    bool missing_samples = false;

    // Returns the index of the play's content, adding it on first sight, or -1 when a waveOut play
    // has no block of samples.
    auto content_for = [&](const SoundPlay& p) {
        const SimSoundSource& s = sim_sound.sources[static_cast<std::size_t>(p.source)];
        const std::string& name = record.sources[static_cast<std::size_t>(p.source)].path;
        if (s.route == SimRoute::mci) {
            // The same file under several names (a track reused by many
            // stages) is one sound: known by its bytes, as measured.
            auto path_key = file_keys.find(s.real_path);
            if (path_key == file_keys.end())
                path_key = file_keys.emplace(s.real_path, content_key(s.real_path)).first;
            const std::string key = path_key->second + '\n' + std::to_string(s.audio.frames) + '\n' +
                                    std::to_string(s.audio.rate) + '\n' + std::to_string(s.audio.channels);
            auto found = file_contents.find(key);
            if (found != file_contents.end()) return found->second;
            int index = static_cast<int>(plan.contents.size());
            plan.contents.push_back(Content{p.source, -1, 0, 0, 0, MixSound{}});
            plan.names.push_back(file_name_of(name));
            file_contents.emplace(key, index);
            return index;
        }
        if (p.block < 0) return -1;
        // A reference into the table, so assigning to it below also records the answer for the
        // next play of this block.
        int& known = content_of_block[static_cast<std::size_t>(p.block)];
        if (known >= 0) return known;
        const SimSampleBlock& block = sim_sound.blocks[static_cast<std::size_t>(p.block)];
        std::vector<int>& same_hash = block_contents[fnv1a(block.bytes)];
        for (int c : same_hash) {
            const Content& other = plan.contents[static_cast<std::size_t>(c)];
            const SimSampleBlock& b = sim_sound.blocks[static_cast<std::size_t>(other.block)];
            if (b.bytes == block.bytes &&
                same_format(sim_sound.sources[static_cast<std::size_t>(other.source)].audio, s.audio))
                return known = c;
        }
        known = static_cast<int>(plan.contents.size());
        plan.contents.push_back(Content{p.source, p.block, 0, 0, 0, MixSound{}});
        plan.names.push_back(name.empty() ? s.name : file_name_of(name));
        same_hash.push_back(known);
        return known;
    };

    for (const SoundPlay& p : record.plays) {
        const SimSoundSource& s = sim_sound.sources[static_cast<std::size_t>(p.source)];
        const std::uint32_t rate = s.audio.rate;
        Play play{};
        play.source = p.source;
        play.begin = ms_to_frame(p.start_ms);
        play.offset = mix_frame(p.first_frame, rate);
        // The length is the difference of two rounded positions, so adjoining ranges meet exactly.
        // At 48000 Hz source frames 100 to 200 become 92 to 184, and a play from 200 starts at
        // 184.
        play.end = play.begin + (mix_frame(p.first_frame + p.frames, rate) - play.offset);
        if (p.stopped) play.end = std::min(play.end, ms_to_frame(p.stop_ms));
        play.end = std::min(play.end, total);
        // Drops plays that were stopped before they sounded or that start after the end of the
        // mix. It comes before content_for, so they create no content and cause no loading.
        if (play.end <= play.begin) continue;
        play.content = content_for(p);
        if (play.content < 0) {
            missing_samples = true;
            continue;
        }
        Content& c = plan.contents[static_cast<std::size_t>(play.content)];
        // The furthest end of any play decides when the content may be released.
        c.last_frame = std::max(c.last_frame, play.end);
        plan.plays.push_back(play);
    }
    if (missing_samples)
        result->notes.push_back("waveOut: the samples were not kept during the run (sim_sound.keep_samples)");
    // write_mixdown starts plays by walking this list once and stops at the first that begins too
    // late, so it must be sorted by begin.
    std::stable_sort(plan.plays.begin(), plan.plays.end(),
                     [](const Play& a, const Play& b) { return a.begin < b.begin; });
    return plan;
}

void load(Content* c, const std::string& name, MixdownResult* result)
{
    const SimSoundSource& s = sim_sound.sources[static_cast<std::size_t>(c->source)];
    std::string why;
    bool ok = c->block >= 0 ? mix_sound_from_samples(sim_sound.blocks[static_cast<std::size_t>(c->block)].bytes.data(),
                                                     sim_sound.blocks[static_cast<std::size_t>(c->block)].bytes.size(),
                                                     s.audio, &c->sound, &why)
                            : mix_sound_from_file(s.real_path, s.audio, &c->sound, &why);
    c->loaded = 1;
    if (!ok) {
        c->failed = 1;
        // Throws away partly decoded samples. An empty MixSound has zero frames, so mix_into adds
        // nothing for its plays.
        c->sound = MixSound{};
        result->notes.push_back(name + ": " + why + "; left silent");
    }
}

// Adds frames [from, to) of one play into the block that starts at `base`.
void mix_into(float* block, std::uint64_t base, const Play& p, const MixSound& sound,
              const std::vector<GainStep>& steps, std::uint64_t from, std::uint64_t to)
{
    // The content may be shorter than the record says (a file that changed).
    const std::uint64_t available = sound.frames() > p.offset ? sound.frames() - p.offset : 0;
    to = std::min(to, p.begin + available);
    // Finds the first step after from; the one before it is in force, including a step exactly at
    // from. With no earlier step the level is full.
    auto step = std::upper_bound(steps.begin(), steps.end(), from,
                                 [](std::uint64_t f, const GainStep& s) { return f < s.frame; });
    float gain = step == steps.begin() ? 1.0f : (step - 1)->gain;
    const float* samples = sound.samples.data();
    while (from < to) {
        // Each pass covers a stretch of constant gain. Mixing 100 to 300 with a step at 200 makes
        // two passes, 100 to 200 at the old gain and 200 to 300 at the new.
        std::uint64_t until = step == steps.end() ? to : std::min(to, step->frame);
        // A muted stretch adds nothing, but from still advances below, so the play keeps its place
        // in time.
        if (gain != 0.0f) {
            float* out = block + 2 * (from - base);
            const std::uint64_t n = until - from;
            if (sound.channels == 1) {
                const float* in = samples + (p.offset + (from - p.begin));
                for (std::uint64_t i = 0; i < n; ++i) {
                    float v = in[i] * gain;
                    out[2 * i] += v;
                    out[2 * i + 1] += v;
                }
            } else {
                const float* in = samples + 2 * (p.offset + (from - p.begin));
                for (std::uint64_t i = 0; i < 2 * n; ++i) out[i] += in[i] * gain;
            }
        }
        from = until;
        // With several steps on one frame, the following passes are empty and take them in turn,
        // so the last one wins.
        if (step != steps.end() && step->frame <= from) gain = (step++)->gain;
    }
}

// Writes the low byte first whatever the host's byte order: 44100 (0xAC44) in four bytes is 44 AC
// 00 00.
void put_le(std::uint8_t* p, std::uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Needs the final length up front, so nothing is patched afterwards. Frames must not exceed
// kMaxFrames or the 32-bit sizes would wrap. One second gives 176400 data bytes and a RIFF size of
// 176436, which leaves out the first 8 bytes of the file.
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
        // The first call prints at once; later ones are held to about four a second.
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
        // The padding blanks out what is left of the longer progress line.
        if (on_ && shown_) std::fprintf(stderr, "\rsoundtether-sim: mixing done%30s\n", "");
    }

private:
    bool on_;
    std::uint64_t total_;
    bool shown_ = false;
    std::chrono::steady_clock::time_point last_;
};

}  // namespace

// Rounded down to 24347886 ms, so that ms_to_frame of any accepted length stays within kMaxFrames.
std::uint64_t mixdown_max_ms()
{
    return kMaxFrames * 1000 / kMixRate;
}

bool write_mixdown(const std::string& path, std::uint64_t end_ms, const std::string& trace, bool show_progress,
                   MixdownResult* result, std::string* error)
{
    if (end_ms > mixdown_max_ms()) {
        *error = "--mix: the run lasts longer than one WAV file can hold (" + std::to_string(mixdown_max_ms() / 1000) +
                 " s)";
        return false;
    }
    const std::uint64_t total = ms_to_frame(end_ms);
    MixPlan plan = plan_mix(read_sound_record(trace), total, result);

    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) {
        *error = "--mix: cannot write '" + path + "'";
        return false;
    }
    std::uint8_t header[kHeaderBytes];
    wav_header(header, total);
    bool ok = std::fwrite(header, 1, sizeof header, out) == sizeof header;

    std::vector<float> block(2 * kBlockFrames);
    std::vector<std::uint8_t> pcm(kBytesPerFrame * kBlockFrames);
    // Indexes of plays that have begun and not yet ended; next is the first play not begun. Both
    // carry over from block to block.
    std::vector<std::size_t> active;
    std::vector<int> finished;
    std::size_t next = 0;
    Progress progress(show_progress, total);
    for (std::uint64_t base = 0; ok && base < total; base += kBlockFrames) {
        const std::uint64_t limit = std::min<std::uint64_t>(base + kBlockFrames, total);
        std::fill(block.begin(), block.end(), 0.0f);
        while (next < plan.plays.size() && plan.plays[next].begin < limit) active.push_back(next++);
        for (std::size_t i = 0; i < active.size();) {
            const Play& p = plan.plays[active[i]];
            Content& c = plan.contents[static_cast<std::size_t>(p.content)];
            if (!c.loaded) load(&c, plan.names[static_cast<std::size_t>(p.content)], result);
            mix_into(block.data(), base, p, c.sound, plan.gains[static_cast<std::size_t>(p.source)],
                     std::max(p.begin, base), std::min(p.end, limit));
            if (p.end <= limit) {
                // Only noted here, because another active play may still need the same content in
                // this block. An index may be noted twice, and clearing it twice does no harm.
                if (c.last_frame <= limit) finished.push_back(p.content);
                // Fills the gap with the last entry and leaves i alone, since that entry hasn't
                // been mixed into this block yet.
                active[i] = active.back();
                active.pop_back();
            } else {
                ++i;
            }
        }
        // Nothing plays a content past its last frame: once the block that
        // holds that frame is mixed, let it go.
        for (int content : finished) plan.contents[static_cast<std::size_t>(content)].sound = MixSound{};
        finished.clear();
        const std::size_t n = static_cast<std::size_t>(limit - base);
        // Full scale 1.0 becomes 32768 and is clipped to 32767, while -1.0 fits as -32768.
        // Clipping waits until all plays are summed, so loud sounds that cancel each other out
        // aren't distorted.
        for (std::size_t i = 0; i < 2 * n; ++i) {
            // Clipped, never wrapped; a NaN from a broken float file is silence.
            float v = block[i] * 32768.0f;
            v = std::isnan(v) ? 0.0f : v > 32767.0f ? 32767.0f : v < -32768.0f ? -32768.0f : v;
            const long sample = std::lrint(v);
            pcm[2 * i] = static_cast<std::uint8_t>(sample & 0xFF);
            pcm[2 * i + 1] = static_cast<std::uint8_t>((sample >> 8) & 0xFF);
        }
        // A short write clears ok, which ends the loop; the last block may hold fewer than
        // kBlockFrames frames.
        ok = std::fwrite(pcm.data(), kBytesPerFrame, n, out) == n;
        progress.show(limit);
    }
    progress.done();
    // fclose stands first so that the file is closed even after a failed write, and its own result
    // counts because buffered data may only be written then. A failed file stays on disk.
    ok = std::fclose(out) == 0 && ok;
    if (!ok) *error = "--mix: writing '" + path + "' failed";
    return ok;
}
