/*
 * Feeds host sound files to their decoders piece by piece. For a WAV, libsndfile calls back into
 * functions that seek and read the open FILE, whose position is the only cursor they share. For an
 * MP3, mp3_window_begin skips the tag and fills a window, which mp3_window_top_up must refill as
 * the walk uses it up. A WAV is measured from a short head first, and from the longer one when
 * that fails or later chunks could change the result.
 */
#include "tools/audio/sound_file_read.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::size_t kWindowBytes = 512 * 1024;
constexpr std::size_t kLookaheadBytes = 128 * 1024;

// Whether a chunk that could change the sound card's measurement (another
// format, more data, a frame count) begins between from and end. A file that
// cannot be read there might hide one.
bool later_chunks_matter(std::FILE* file, std::uint64_t from, std::uint64_t end)
{
    for (std::uint64_t pos = from; pos + 8 <= end;) {
        std::uint8_t header[8];
        if (std::fseek(file, static_cast<long>(pos), SEEK_SET) != 0 || std::fread(header, 1, 8, file) != 8) return true;
        if (std::memcmp(header, "fmt ", 4) == 0 || std::memcmp(header, "data", 4) == 0 ||
            std::memcmp(header, "fact", 4) == 0)
            return true;
        const std::uint64_t length = static_cast<std::uint64_t>(header[4]) |
                                     (static_cast<std::uint64_t>(header[5]) << 8) |
                                     (static_cast<std::uint64_t>(header[6]) << 16) |
                                     (static_cast<std::uint64_t>(header[7]) << 24);
        // A chunk of odd length is followed by a pad byte: length 5 moves pos on by 8 + 5 + 1 =
        // 14.
        pos += 8 + length + (length & 1);
    }
    return false;
}

sf_count_t file_length(void* user)
{
    return static_cast<HostSoundFile*>(user)->size;
}

sf_count_t file_seek(sf_count_t offset, int whence, void* user)
{
    HostSoundFile* f = static_cast<HostSoundFile*>(user);
    const sf_count_t base = whence == SEEK_CUR ? std::ftell(f->file) : whence == SEEK_END ? f->size : 0;
    const sf_count_t to = base + offset;
    // A failed ftell arrives here as a negative base. Seeking to exactly the size is allowed,
    // since that is the end of the file.
    if (base < 0 || to < 0 || to > f->size || std::fseek(f->file, static_cast<long>(to), SEEK_SET) != 0) return -1;
    return to;
}

sf_count_t file_read(void* out, sf_count_t count, void* user)
{
    return count <= 0 ? 0
                      : static_cast<sf_count_t>(std::fread(out, 1, static_cast<std::size_t>(count),
                                                           static_cast<HostSoundFile*>(user)->file));
}

sf_count_t file_write(const void*, sf_count_t, void*)
{
    return 0;
}

sf_count_t file_tell(void* user)
{
    return std::ftell(static_cast<HostSoundFile*>(user)->file);
}

}  // namespace

SNDFILE* open_host_sound(HostSoundFile* file, SF_INFO* info)
{
    *info = SF_INFO{};
    if (std::fseek(file->file, 0, SEEK_SET) != 0) return nullptr;
    SF_VIRTUAL_IO io{file_length, file_seek, file_read, file_write, file_tell};
    // libsndfile hands this pointer to each callback, so the HostSoundFile and its FILE must
    // outlive the returned handle.
    return sf_open_virtual(&io, SFM_READ, info, file);
}

std::uint64_t mp3_audio_start(const std::uint8_t* head, std::size_t head_size, std::uint64_t size)
{
    if (size <= 10 || head_size < 10 || std::memcmp(head, "ID3", 3) != 0) return 0;
    // The tag's length has seven bits in each of four bytes and leaves out the 10-byte header:
    // bytes 0, 0, 2, 1 give 2 * 128 + 1 = 257, so the audio starts at 267.
    return ((static_cast<std::uint64_t>(head[6] & 0x7f) << 21) | (static_cast<std::uint64_t>(head[7] & 0x7f) << 14) |
            (static_cast<std::uint64_t>(head[8] & 0x7f) << 7) | static_cast<std::uint64_t>(head[9] & 0x7f)) +
           10;
}

bool mp3_window_begin(Mp3Window* window, SimMp3Walk* walk, std::FILE* file, std::uint64_t size, std::uint64_t limit)
{
    std::uint8_t head[10] = {};
    if (std::fseek(file, 0, SEEK_SET) != 0) return false;
    const std::size_t got = std::fread(head, 1, sizeof head, file);
    const std::uint64_t end = std::min(size, limit);
    const std::uint64_t start = mp3_audio_start(head, got, size);
    // A fresh decoder on no bytes: the window gives it the audio.
    if (start > end || !sim_mp3_walk_begin(walk, head, 0) || std::fseek(file, static_cast<long>(start), SEEK_SET) != 0)
        return false;
    window->file = file;
    window->file_left = end - start;
    window->bytes.resize(kWindowBytes);
    walk->next = window->bytes.data();
    // With nothing left to decode, the first top-up moves no bytes and fills the window from its
    // start.
    walk->left = 0;
    mp3_window_top_up(window, walk);
    return true;
}

void mp3_window_top_up(Mp3Window* window, SimMp3Walk* walk)
{
    if (!window->file || window->file_left == 0 || walk->left >= kLookaheadBytes) return;
    // The ranges can overlap, hence memmove. Fewer than 128 KiB are kept, so over 384 KiB of the
    // window is free for new bytes.
    std::memmove(window->bytes.data(), walk->next, walk->left);
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(window->bytes.size() - walk->left,
                                                                              window->file_left));
    const std::size_t got = std::fread(window->bytes.data() + walk->left, 1, want, window->file);
    window->file_left = got < want ? 0 : window->file_left - got;  // a short read: the file has shrunk
    walk->next = window->bytes.data();
    walk->left += got;
}

bool measure_wav_head(std::FILE* file, const std::string& real_path, std::uint64_t size, SimAudioFile* audio)
{
    const std::uint64_t end = std::min(size, kMeasuredHeadBytes);
    std::vector<std::uint8_t> head;
    if (!sim_read_real_file(real_path, &head, kWavHeadBytes)) return false;
    // A head that reaches end already holds all that the longer read would give. Otherwise the
    // chunks after the data, past its pad byte, are searched up to end.
    if (sim_measure_wav_head(head.data(), head.size(), size, audio) &&
        (head.size() == end ||
         !later_chunks_matter(file, audio->data_offset + audio->data_bytes + (audio->data_bytes & 1), end)))
        return true;
    // As the sound card reads it.
    *audio = SimAudioFile{};
    return sim_read_real_file(real_path, &head, kMeasuredHeadBytes) &&
           sim_measure_wav_head(head.data(), head.size(), size, audio);
}
