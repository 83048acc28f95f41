#include "playback/mp3_player.h"

#include "platform/minimp3/mp3_gapless.h"
#include "platform/minimp3/mp3_stream_decode.h"
#include "playback/channel_stop.h"
#include "playback/pcm_format.h"
#include "playback/wav_player.h"
#include "playback/wave_stream.h"
#include "runtime/log.h"
#include "runtime/text.h"

namespace {

constexpr std::uint32_t kId3FooterSize = 10;
constexpr std::uint8_t kId3FooterFlag = 0x10;

// A loop plays only the music the encoder recorded, so that an MP3 made
// from a seamless loop stays seamless; a one-shot plays every sample.
void trim_to_recorded_music(Mp3Stream* stream, int channels)
{
    const std::uint8_t* frame = nullptr;
    std::size_t size = 0;
    mp3_stream_first_frame(stream, &frame, &size);
    Mp3Gapless trim{};
    if (frame && mp3_read_gapless(frame, size, channels, &trim)) mp3_stream_trim(stream, trim.skip, trim.length);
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

namespace {

// Where decoding begins in the open file of `size` bytes: after the ID3v2
// tag it begins with; without one (untagged_too), at its first byte, where
// the decoder finds the first frame itself. 0 when the file is not taken.
int audio_start(OsHandle file, std::uint32_t size, int untagged_too, std::uint32_t* start)
{
    if (size < kMp3MinFileSize || size > kMp3MaxFileSize) return 0;
    std::uint8_t header[kMp3Id3HeaderSize];
    std::uint32_t got = 0;
    if (!os_file_read(file, header, kMp3Id3HeaderSize, &got) || got != kMp3Id3HeaderSize) return 0;
    *start = mp3_ram_audio_start(header, size);
    return *start != 0 || untagged_too;
}

// Opens path's stream on an idle channel, its device and its ring, and
// starts the ring at `volume`. 1 when the sound plays; 0 leaves the channel
// idle with everything released.
int start_decoded(AudioChannel* channel, const char* path, std::int32_t loop, std::int32_t volume, int untagged_too)
{
    if (ends_with_wav(path)) return 0;

    OsHandle file = os_file_open_read(path);
    if (file == kNoHandle) return 0;
    std::uint32_t size = 0;
    std::uint32_t start = 0;
    if (!os_file_size(file, &size) || !audio_start(file, size, untagged_too, &start)) {
        os_file_close(file);
        return 0;
    }
    // A file shorter than the window is read into one of its own size, once.
    const std::uint32_t compressed_size = size - start;
    const std::uint32_t window_size = compressed_size < kMp3WindowBytes ? compressed_size : kMp3WindowBytes;
    std::uint8_t* window = static_cast<std::uint8_t*>(os_reserve(window_size));
    Mp3Stream* stream = window ? static_cast<Mp3Stream*>(os_decoder_malloc(mp3_stream_bytes())) : nullptr;
    if (!stream) {
        if (window) os_release(window);
        os_file_close(file);
        return 0;
    }
    // From here on stop_channel releases what the channel holds.
    channel->file_buffer = window;
    channel->source = WaveSource{};
    channel->source.mp3 = stream;
    channel->source.file = file;
    channel->source.origin = start;
    mp3_stream_begin(stream, window, window_size, compressed_size);
    int channels = 0;
    int hz = 0;
    int opened = 0;
    while ((opened = mp3_stream_open(stream, &channels, &hz)) < 0)
        if (!load_mp3_bytes(channel)) break;
    if (opened != 1) {
        stop_channel(channel);
        return 0;
    }

    const OsWaveFormat wave = pcm16_format(static_cast<std::uint16_t>(channels), static_cast<std::uint32_t>(hz));
    const std::uint32_t buffer_bytes = ring_buffer_bytes(wave.samples_per_sec, wave.block_align);
    channel->ring = os_reserve(buffer_bytes * kRingBuffers);
    OsHandle device = kNoHandle;
    if (!channel->ring || os_wave_open(&device, &wave) != 0 || device == kNoHandle) {
        stop_channel(channel);
        return 0;
    }

    channel->waveout = device;
    channel->source.block_align = wave.block_align;
    channel->source.bits = 16;
    channel->source.format_tag = 1;
    channel->source.buffer_bytes = buffer_bytes;
    if (loop) trim_to_recorded_music(stream, channels);
    // stop_channel closes the device and frees the buffers on failure.
    return start_playing_waveout(channel, loop, volume);
}

}  // namespace

int play_mp3_from_ram(AudioChannel* channel, const char* path, std::int32_t loop, std::int32_t volume)
{
    if (!start_decoded(channel, path, loop, volume, 0)) return 0;
    mark_waveout_playing(channel, path, loop, volume, "PLAY RAM ONCE: ", "PLAY RAM LOOP: ");
    return 1;
}

int play_mp3_seamless(AudioChannel* channel, const char* path, std::int32_t volume, std::int32_t start_volume)
{
    // A crossfade starts the track silent: its first buffers are queued so.
    const std::int32_t first = start_volume >= 0 ? start_volume : volume;
    if (!start_decoded(channel, path, 1, first, 1)) return 0;
    mark_waveout_playing(channel, path, 1, first, "PLAY RAM ONCE: ", "PLAY RAM LOOP: ");
    channel->fixed_volume = 0;
    return 1;
}
