#include "playback/wav_player.h"

#include "playback/channel_stop.h"
#include "playback/wave_stream.h"
#include "runtime/log.h"
#include "runtime/text.h"

namespace {

constexpr std::uint16_t kFormatPcm = 1;
constexpr std::uint16_t kFormatIeeeFloat = 3;

std::uint16_t read16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t read32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

int same_id(const std::uint8_t* p, const char* id)
{
    return p[0] == static_cast<std::uint8_t>(id[0]) && p[1] == static_cast<std::uint8_t>(id[1]) &&
           p[2] == static_cast<std::uint8_t>(id[2]) && p[3] == static_cast<std::uint8_t>(id[3]);
}

struct Chunk {
    std::uint32_t position;  // of the payload; 0 when not found
    std::uint32_t length;
};

// A WAV file as the checks read it, a few bytes at a time: its header, each
// chunk's, the format's payload.
struct WavBytes {
    OsHandle file;
    std::uint32_t size;
};

// count bytes from position (both inside the file) into out; 0 when the
// file cannot be read.
int bytes_at(const WavBytes& bytes, std::uint32_t position, std::uint8_t* out, std::uint32_t count)
{
    std::uint32_t got = 0;
    return os_file_read_at(bytes.file, position, out, count, &got) && got == count;
}

// Walks the chunks after the 12-byte RIFF header. A chunk whose length runs
// past the end of the file is not taken and ends the walk; a later chunk
// with the same id replaces an earlier one. 0 when the file cannot be read.
int find_chunks(const WavBytes& bytes, Chunk* format, Chunk* data)
{
    const std::uint32_t size = bytes.size;
    std::uint32_t position = 12;
    while (position <= size && size - position >= 8) {
        std::uint8_t header[8];
        if (!bytes_at(bytes, position, header, 8)) return 0;
        std::uint32_t length = read32(header + 4);
        if (length > size - position - 8) return 1;
        std::uint32_t payload = position + 8;
        if (same_id(header, "fmt ")) *format = Chunk{payload, length};
        if (same_id(header, "data")) *data = Chunk{payload, length};
        // Sizes stay below 64 MiB, so this cannot wrap.
        position = payload + length + (length & 1u);
    }
    return 1;
}

// The accepted-format table, checked in its order: tag, channels and rate;
// bits per sample; block align; average bytes per second; whole blocks.
WavVerdict check_format(const OsWaveFormat& f, std::uint32_t data_length)
{
    if (f.format_tag != kFormatPcm && f.format_tag != kFormatIeeeFloat) return kWavFormatTag;
    if (f.channels != 1 && f.channels != 2) return kWavChannels;
    if (f.samples_per_sec < 8000 || f.samples_per_sec > 192000) return kWavRate;
    if (f.format_tag == kFormatPcm) {
        if (f.bits_per_sample != 8 && f.bits_per_sample != 16 && f.bits_per_sample != 24 && f.bits_per_sample != 32)
            return kWavBitsPerSample;
    } else if (f.bits_per_sample != 32) {
        return kWavBitsPerSample;
    }
    if (f.block_align != f.bits_per_sample / 8 * f.channels) return kWavBlockAlign;
    if (f.avg_bytes_per_sec != f.samples_per_sec * f.block_align) return kWavBytesPerSecond;
    if (data_length % f.block_align != 0) return kWavPartialBlock;
    return kWavPlayable;
}

WavVerdict check_wav(const WavBytes& bytes, OsWaveFormat* format, std::uint32_t* data_position,
                     std::uint32_t* data_length)
{
    std::uint8_t riff[12];
    if (bytes.size < 12 || !bytes_at(bytes, 0, riff, 12) || !same_id(riff, "RIFF") || !same_id(riff + 8, "WAVE"))
        return kWavNotRiffWave;
    Chunk fmt_chunk{0, 0};
    Chunk data{0, 0};
    if (!find_chunks(bytes, &fmt_chunk, &data)) return kWavNotRiffWave;
    if (fmt_chunk.position == 0 || fmt_chunk.length < 16) return kWavNoChunks;

    std::uint8_t fmt[16];
    if (!bytes_at(bytes, fmt_chunk.position, fmt, 16)) return kWavNotRiffWave;
    *format = OsWaveFormat{};
    format->format_tag = read16(fmt);
    format->channels = read16(fmt + 2);
    format->samples_per_sec = read32(fmt + 4);
    format->avg_bytes_per_sec = read32(fmt + 8);
    format->block_align = read16(fmt + 12);
    format->bits_per_sample = read16(fmt + 14);
    format->cb_size = 0;
    if (data.position == 0 || data.length == 0) return kWavNoChunks;
    const WavVerdict verdict = check_format(*format, data.length);
    if (verdict != kWavPlayable) return verdict;
    *data_position = data.position;
    *data_length = data.length;
    return kWavPlayable;
}

}  // namespace

int play_wav_waveout(AudioChannel* channel, const char* path, std::int32_t loop, std::int32_t volume)
{
    OsHandle file = os_file_open_read(path);
    if (file == kNoHandle) return 0;

    std::uint32_t size = 0;
    if (!os_file_size(file, &size) || size < kWavMinFileSize || size > kWavMaxFileSize) {
        os_file_close(file);
        log_line("WAV: invalid/oversized file; trying MCI fallback");
        return 0;
    }
    // A file that cannot be read is no WAV the route plays: MCI may.
    OsWaveFormat wave{};
    std::uint32_t data_position = 0;
    std::uint32_t data_length = 0;
    const WavVerdict verdict = check_wav(WavBytes{file, size}, &wave, &data_position, &data_length);
    if (verdict != kWavPlayable) {
        os_file_close(file);
        if (verdict != kWavNotRiffWave && verdict != kWavNoChunks)
            log_line("WAV: unsupported sample format; trying MCI fallback");
        return 0;
    }

    const std::uint32_t buffer_bytes = ring_buffer_bytes(wave.samples_per_sec, wave.block_align);
    void* ring = os_reserve(buffer_bytes * kRingBuffers);
    if (!ring) {
        os_file_close(file);
        log_line("WAV: memory allocation failed; trying MCI fallback");
        return 0;
    }
    OsHandle device = kNoHandle;
    if (os_wave_open(&device, &wave) != 0 || device == kNoHandle) {
        os_release(ring);
        os_file_close(file);
        log_line("WAV: waveOutOpen failed; trying MCI fallback");
        return 0;
    }

    channel->waveout = device;
    channel->ring = ring;
    channel->source = WaveSource{};
    channel->source.file = file;
    channel->source.origin = data_position;
    channel->source.length = data_length;
    channel->source.block_align = wave.block_align;
    channel->source.bits = wave.bits_per_sample;
    channel->source.format_tag = wave.format_tag;
    channel->source.buffer_bytes = buffer_bytes;
    if (!start_playing_waveout(channel, loop, volume)) return 0;
    mark_waveout_playing(channel, path, loop, volume, "PLAY WAV ONCE: ", "PLAY WAV LOOP: ");
    return 1;
}

int start_playing_waveout(AudioChannel* channel, std::int32_t loop, std::int32_t volume)
{
    // The ring reads both while it fills.
    channel->loop = loop;
    channel->volume = volume;
    if (start_wave_stream(channel)) return 1;
    stop_channel(channel);
    return 0;
}

WavVerdict read_wav_file_for_waveout(OsHandle file, std::uint32_t size, OsWaveFormat* format,
                                     std::uint32_t* data_position, std::uint32_t* data_length)
{
    return check_wav(WavBytes{file, size}, format, data_position, data_length);
}

void mark_waveout_playing(AudioChannel* channel, const char* path, std::int32_t loop, std::int32_t volume,
                          const char* prefix_once, const char* prefix_loop)
{
    channel->active = 1;
    channel->loop = loop;
    channel->volume = volume;
    channel->fixed_volume = 1;
    copy_text(channel->path, kPathCapacity, path);
    log_pair(loop ? prefix_loop : prefix_once, path);
}

void poll_waveout(AudioChannel* channel)
{
    if (!refill_wave_stream(channel)) stop_channel(channel);
}
