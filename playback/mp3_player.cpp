#include "playback/mp3_player.h"

#include "platform/minimp3/mp3_whole_decode.h"
#include "playback/wav_player.h"
#include "runtime/log.h"
#include "runtime/text.h"

namespace {

constexpr std::uint32_t kId3FooterSize = 10;
constexpr std::uint8_t kId3FooterFlag = 0x10;
constexpr std::size_t kMaxDecodedSamples = 1073741823;

int decode_accepted(const Mp3WholeDecode& pcm)
{
    return pcm.samples != nullptr && pcm.count >= 1 && pcm.count <= kMaxDecodedSamples &&
           (pcm.channels == 1 || pcm.channels == 2) && pcm.hz > 0;
}

// new = old * volume / 1000, formed in 32 bits and truncated toward zero.
void scale_samples(std::int16_t* samples, std::size_t count, std::int32_t volume)
{
    if (volume == 1000) return;
    for (std::size_t i = 0; i < count; ++i)
        samples[i] = static_cast<std::int16_t>(static_cast<std::int32_t>(samples[i]) * volume / 1000);
}

}  // namespace

std::uint32_t mp3_ram_audio_start(const std::uint8_t header[kMp3Id3HeaderSize], std::uint32_t file_size)
{
    if (header[0] != 'I' || header[1] != 'D' || header[2] != '3') return 0;
    for (int i = 6; i < 10; ++i)
        if (header[i] & 0x80) return 0;
    std::uint32_t tag_size = (static_cast<std::uint32_t>(header[6]) << 21) |
                             (static_cast<std::uint32_t>(header[7]) << 14) |
                             (static_cast<std::uint32_t>(header[8]) << 7) | header[9];
    // At most 2^28 - 1 + 20: no wrap.
    std::uint32_t start = kMp3Id3HeaderSize + tag_size;
    if (header[5] & kId3FooterFlag) start += kId3FooterSize;
    if (start >= file_size - 4) return 0;
    return start;
}

int play_mp3_from_ram(AudioChannel* channel, const char* path, std::int32_t loop, std::int32_t volume)
{
    if (ends_with_wav(path)) return 0;

    OsHandle file = os_file_open_read(path);
    if (file == kNoHandle) return 0;
    std::uint32_t size = 0;
    if (!os_file_size(file, &size) || size < kMp3MinFileSize || size > kMp3MaxFileSize) {
        os_file_close(file);
        return 0;
    }
    std::uint8_t header[kMp3Id3HeaderSize];
    std::uint32_t got = 0;
    if (!os_file_read(file, header, kMp3Id3HeaderSize, &got) || got != kMp3Id3HeaderSize) {
        os_file_close(file);
        return 0;
    }
    std::uint32_t start = mp3_ram_audio_start(header, size);
    if (start == 0 || !os_file_seek(file, start)) {
        os_file_close(file);
        return 0;
    }
    std::uint32_t compressed_size = size - start;
    std::uint8_t* compressed = static_cast<std::uint8_t*>(os_reserve(compressed_size));
    if (!compressed) {
        os_file_close(file);
        return 0;
    }
    int read_ok = os_file_read(file, compressed, compressed_size, &got);
    os_file_close(file);

    // One allocation of exactly the decoded size, or nothing: a short memory
    // is a failed decode.
    Mp3WholeDecode pcm{};
    if (read_ok && got == compressed_size) mp3_decode_whole(compressed, compressed_size, kMaxDecodedSamples, &pcm);
    os_release(compressed);
    if (!decode_accepted(pcm)) {
        os_decoder_free(pcm.samples);
        return 0;
    }

    scale_samples(pcm.samples, pcm.count, volume);

    OsWaveFormat wave{};
    wave.format_tag = 1;
    wave.channels = static_cast<std::uint16_t>(pcm.channels);
    wave.samples_per_sec = static_cast<std::uint32_t>(pcm.hz);
    wave.bits_per_sample = 16;
    wave.block_align = static_cast<std::uint16_t>(pcm.channels * 2);
    wave.avg_bytes_per_sec = static_cast<std::uint32_t>(pcm.hz) * static_cast<std::uint32_t>(pcm.channels) * 2;
    wave.cb_size = 0;
    OsHandle device = kNoHandle;
    if (os_wave_open(&device, &wave) != 0 || device == kNoHandle) {
        os_decoder_free(pcm.samples);
        return 0;
    }

    channel->waveout = device;
    channel->pcm = pcm.samples;
    channel->header = OsWaveHeader{};
    channel->header.data = reinterpret_cast<char*>(pcm.samples);
    channel->header.buffer_length = static_cast<std::uint32_t>(pcm.count * 2);
    // stop_channel closes the device and frees the samples on failure.
    if (os_wave_prepare(device, &channel->header) != 0) {
        stop_channel(channel);
        return 0;
    }
    channel->prepared = 1;
    if (os_wave_write(device, &channel->header) != 0) {
        stop_channel(channel);
        return 0;
    }

    mark_waveout_playing(channel, path, loop, volume, "PLAY RAM ONCE: ", "PLAY RAM LOOP: ");
    return 1;
}
