#include "platform/sim/sim_audio_file.h"

#include <sndfile.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "platform/minimp3/minimp3_headers.h"
#include "platform/sim/sim_host.h"
#include "platform/sim/sim_sound_bytes.h"
#include "platform/sim/sim_state.h"

static_assert(sizeof(mp3dec_t) <= sizeof(SimMp3Walk::decoder) && alignof(mp3dec_t) <= 8,
              "SimMp3Walk holds an mp3dec_t");
static_assert(sizeof(SimMp3Walk::samples) / sizeof(std::int16_t) == MINIMP3_MAX_SAMPLES_PER_FRAME,
              "SimMp3Walk holds one frame's samples");

namespace {

mp3dec_t* decoder_of(SimMp3Walk* walk)
{
    return reinterpret_cast<mp3dec_t*>(walk->decoder);
}

std::uint16_t le16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t le32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// KSDATAFORMAT_SUBTYPE_* after its first two bytes (the sub-format's tag).
constexpr std::uint8_t kSubtypeTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                           0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// The frames libsndfile decodes from a WAV in memory; false when it cannot
// read the file (a codec it does not know, a broken header).
bool decoded_frames(const std::uint8_t* data, std::size_t size, std::uint64_t file_size, std::uint64_t* frames)
{
    SimSoundBytes bytes;
    SF_INFO info;
    SNDFILE* sound = sim_open_sound_bytes(&bytes, data, size, &info);
    if (sound && file_size > size) {
        // Only the head was read: libsndfile takes the length of its data
        // from the header and the file's size, which it is told now.
        sf_close(sound);
        bytes.held = bytes.size;
        bytes.size = static_cast<sf_count_t>(file_size);
        sound = sim_reopen_sound_bytes(&bytes, &info);
    }
    if (!sound) return false;
    sf_close(sound);
    if (info.frames < 0) return false;
    *frames = static_cast<std::uint64_t>(info.frames);
    return true;
}

// A RIFF/WAVE file as the system's drivers read it: the chunks are walked
// like the WAV player walks them, except that a data chunk whose length runs
// past the end counts with the bytes that are there (a truncated recording
// still plays). Its length is what libsndfile decodes of it. Only the first
// `size` bytes of a file of `file_size` may have been read: the walk stops
// where it would need more.
bool measure_wav(const std::uint8_t* data, std::size_t read, std::uint64_t file_size, SimAudioFile* out)
{
    const std::size_t size = file_size > SIZE_MAX ? SIZE_MAX : static_cast<std::size_t>(file_size);
    if (read < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0) return false;
    const std::uint8_t* fmt = nullptr;
    std::uint32_t fmt_length = 0;
    std::size_t data_offset = 0;
    std::size_t data_bytes = 0;
    bool have_data = false;
    std::size_t pos = 12;
    while (pos <= size && size - pos >= 8 && pos + 8 <= read) {
        const std::uint8_t* id = data + pos;
        std::uint64_t length = le32(data + pos + 4);
        std::size_t payload = pos + 8;
        std::size_t present = length > size - payload ? size - payload : static_cast<std::size_t>(length);
        if (std::memcmp(id, "fmt ", 4) == 0 && present == length && payload + length <= read) {
            fmt = data + payload;
            fmt_length = static_cast<std::uint32_t>(length);
        } else if (std::memcmp(id, "data", 4) == 0) {
            data_offset = payload;
            data_bytes = present;
            have_data = true;
        }
        if (present != length) break;
        pos = payload + static_cast<std::size_t>(length) + (length & 1u);
    }
    if (!fmt || fmt_length < 16 || !have_data) return false;

    SimAudioFile f{};
    f.kind = SimAudioKind::wav;
    f.format_tag = le16(fmt);
    f.channels = le16(fmt + 2);
    f.rate = le32(fmt + 4);
    f.block_align = le16(fmt + 12);
    f.bits = le16(fmt + 14);
    std::uint16_t effective = f.format_tag;
    if (f.format_tag == 0xFFFE && fmt_length >= 40 && std::memcmp(fmt + 26, kSubtypeTail, 14) == 0)
        effective = le16(fmt + 24);
    f.pcm = effective == 1 ? 1 : 0;
    f.ieee_float = effective == 3 ? 1 : 0;
    if (f.channels == 0 || f.rate == 0 || f.block_align == 0) return false;
    f.data_offset = data_offset;
    f.data_bytes = data_bytes;
    if (!decoded_frames(data, read, file_size, &f.frames)) return false;
    *out = f;
    return true;
}

// Decodes frame by frame (sim_mp3_walk_next) without keeping the samples.
bool measure_mp3(const std::uint8_t* data, std::size_t size, SimAudioFile* out)
{
    // The walk holds a whole decoder: too big for the stack.
    const std::unique_ptr<SimMp3Walk> walk = std::make_unique<SimMp3Walk>();
    if (!sim_mp3_walk_begin(walk.get(), data, size)) return false;
    while (sim_mp3_walk_next(walk.get()) > 0) {
    }
    return sim_mp3_walk_measurement(*walk, out);
}

}  // namespace

bool sim_measure_audio(const std::uint8_t* data, std::size_t size, SimAudioFile* out)
{
    return sim_measure_audio_head(data, size, size, out);
}

bool sim_measure_wav_head(const std::uint8_t* data, std::size_t size, std::uint64_t file_size, SimAudioFile* out)
{
    *out = SimAudioFile{};
    if (measure_wav(data, size, file_size, out)) return true;
    *out = SimAudioFile{};
    return false;
}

bool sim_measure_audio_head(const std::uint8_t* data, std::size_t size, std::uint64_t file_size, SimAudioFile* out)
{
    *out = SimAudioFile{};
    if (measure_wav(data, size, file_size, out)) return true;
    *out = SimAudioFile{};
    if (size == 0) return false;
    std::uint64_t hash = 1469598103934665603ull;
    for (std::size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 1099511628211ull;
    SimMeasuredMp3s& mp3s = sim.measured_mp3s;
    for (const SimMeasuredMp3& m : mp3s.slots) {
        if (m.size == size && m.hash == hash) {
            *out = m.file;
            return out->kind != SimAudioKind::none;
        }
    }
    if (!measure_mp3(data, size, out)) *out = SimAudioFile{};
    mp3s.slots[mp3s.next] = SimMeasuredMp3{hash, size, *out};
    mp3s.next = (mp3s.next + 1) % kSimMeasuredSlots;
    return out->kind != SimAudioKind::none;
}

void sim_remember_measurement(const std::string& real_path, const SimAudioFile& file)
{
    sim.measured_files.remembered[real_path] = file;
}

void sim_forget_measured_files()
{
    SimMeasuredFiles& files = sim.measured_files;
    for (SimMeasuredFile& m : files.slots) m = SimMeasuredFile{};
    files.next = 0;
}

bool sim_read_real_file(const std::string& real_path, std::vector<std::uint8_t>* bytes, std::uint64_t limit)
{
    bytes->clear();
    // A device or a FIFO is no sound, and reading one might never end.
    SimHostFile file;
    sim_host_file(real_path, &file);
    if (file.kind != SimHostKind::file) return false;
    std::FILE* in = sim_host_open_file(real_path, "rb");
    if (!in) return false;
    // Room for what will be read at once: grown block by block, the buffer
    // would hold up to twice the file.
    bytes->reserve(static_cast<std::size_t>(std::min(file.size, limit)));
    std::uint8_t block[65536];
    std::size_t n;
    while (bytes->size() < limit &&
           (n = std::fread(block, 1,
                           static_cast<std::size_t>(std::min<std::uint64_t>(sizeof block, limit - bytes->size())),
                           in)) > 0)
        bytes->insert(bytes->end(), block, block + n);
    const bool ok = std::ferror(in) == 0;
    std::fclose(in);
    return ok;
}

bool sim_measure_audio_file(const std::string& real_path, SimAudioFile* out)
{
    *out = SimAudioFile{};
    SimMeasuredFiles& files = sim.measured_files;
    const auto known = files.remembered.find(real_path);
    if (known != files.remembered.end()) {
        *out = known->second;
        return out->kind != SimAudioKind::none;
    }
    SimHostFile file;
    sim_host_file(real_path, &file);
    if (file.kind != SimHostKind::file) return false;
    // The sound card asks again at every retry of a cue: a file is read once
    // for as long as it stays the same file, unchanged.
    for (const SimMeasuredFile& m : files.slots) {
        if (m.known && m.volume == file.volume && m.index == file.index && m.size == file.size &&
            m.modified_ns == file.modified_ns && m.path == real_path) {
            *out = m.file;
            return out->kind != SimAudioKind::none;
        }
    }
    std::vector<std::uint8_t> bytes;
    if (sim_read_real_file(real_path, &bytes, kMeasuredHeadBytes))
        sim_measure_audio_head(bytes.data(), bytes.size(), file.size, out);
    files.slots[files.next] = SimMeasuredFile{true,      real_path,        file.volume, file.index,
                                              file.size, file.modified_ns, *out};
    files.next = (files.next + 1) % kSimMeasuredSlots;
    return out->kind != SimAudioKind::none;
}

std::uint64_t sim_frames_to_ms(std::uint64_t frames, std::uint32_t rate)
{
    if (rate == 0) return 0;
    return (frames * 1000 + rate - 1) / rate;
}

bool sim_mp3_walk_begin(SimMp3Walk* walk, const std::uint8_t* data, std::size_t size)
{
    std::size_t skip = 0;
    if (size > 10 && std::memcmp(data, "ID3", 3) == 0)
        skip = ((static_cast<std::size_t>(data[6] & 0x7f) << 21) | (static_cast<std::size_t>(data[7] & 0x7f) << 14) |
                (static_cast<std::size_t>(data[8] & 0x7f) << 7) | static_cast<std::size_t>(data[9] & 0x7f)) +
               10;
    if (skip > size) return false;
    walk->next = data + skip;
    walk->left = size - skip;
    walk->hz = 0;
    walk->layer = 0;
    walk->channels = 0;
    walk->frames = 0;
    walk->changed = 0;
    walk->pcm = walk->samples;
    mp3dec_init(new (walk->decoder) mp3dec_t);
    return true;
}

int sim_mp3_walk_next(SimMp3Walk* walk)
{
    mp3dec_frame_info_t info{};
    for (;;) {
        int available = walk->left > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(walk->left);
        int samples = mp3dec_decode_frame(decoder_of(walk), walk->next, available, walk->samples, &info);
        if (info.frame_bytes <= 0) return 0;
        walk->next += info.frame_bytes;
        walk->left -= static_cast<std::size_t>(info.frame_bytes);
        if (samples == 0) continue;
        if (walk->frames == 0) {
            walk->hz = info.hz;
            walk->layer = info.layer;
            walk->channels = info.channels;
        } else if (info.hz != walk->hz || info.layer != walk->layer || info.channels != walk->channels) {
            walk->left = 0;  // a change of stream ends the walk for good
            walk->changed = 1;
            return 0;
        }
        walk->frames += static_cast<std::uint64_t>(samples);
        return samples;
    }
}

bool sim_mp3_walk_measurement(const SimMp3Walk& walk, SimAudioFile* out)
{
    if (walk.frames == 0 || walk.hz <= 0) return false;
    SimAudioFile f{};
    f.kind = SimAudioKind::mp3;
    f.format_tag = 1;
    f.pcm = 1;
    f.channels = static_cast<std::uint16_t>(walk.channels);
    f.rate = static_cast<std::uint32_t>(walk.hz);
    f.bits = 16;
    f.block_align = static_cast<std::uint16_t>(walk.channels * 2);
    f.frames = walk.frames;
    f.layer = walk.layer;
    f.stream_changed = walk.changed;
    *out = f;
    return true;
}
