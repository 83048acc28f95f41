/*
 * Feeds a channel's samples to its waveOut device through a ring of buffers. Starting and
 * refilling both end in queue_free_buffers, which has fill read or decode the next samples, wrap
 * round for a loop and scale them, then hands the buffer over. Progress is kept in
 * channel->source: head and queued mark the headers the device holds, and ended stops further
 * filling. The buffers must be sized with ring_buffer_bytes before the start, and finished headers
 * are taken back before new ones are queued.
 */
#include "playback/wave_stream.h"

#include <cstring>

#include "platform/minimp3/mp3_stream_decode.h"
#include "playback/audio_channel.h"
#include "playback/game_sliders.h"
#include "playback/playback_state.h"
#include "runtime/log.h"
#include "runtime/settings.h"

namespace {

// A WAV's samples go out as recorded at this mix gain.
constexpr std::int32_t kFullWavGain = 1000;
// Both bounds are included: a PollMs of 10 sizes buffers for 25 ms, one of 2000 for 500 ms.
constexpr std::int32_t kPollMsMin = 25;
constexpr std::int32_t kPollMsMax = 500;

std::int32_t clamp_poll_ms(std::int32_t ms)
{
    return ms < kPollMsMin ? kPollMsMin : ms > kPollMsMax ? kPollMsMax : ms;
}

char* buffer_of(AudioChannel* channel, int index)
{
    return static_cast<char*>(channel->ring) + static_cast<std::size_t>(index) * channel->source.buffer_bytes;
}

// Sample scaling by gain / full, each rounding toward zero as the decoded
// route always has.
void scale_wav(std::uint8_t* bytes, std::uint32_t count, const WaveSource& s, std::int32_t gain, std::int32_t full)
{
    // Float samples are copied out and back with memcpy, because the byte buffer cannot portably
    // be accessed as float.
    if (s.format_tag == 3) {
        for (std::uint32_t i = 0; i + 4 <= count; i += 4) {
            float v;
            std::memcpy(&v, bytes + i, 4);
            v = v * static_cast<float>(gain) / static_cast<float>(full);
            std::memcpy(bytes + i, &v, 4);
        }
        return;
    }
    const std::uint32_t width = s.bits / 8u;
    for (std::uint32_t i = 0; i + width <= count; i += width) {
        std::uint8_t* p = bytes + i;
        // At half gain a byte of 28 lies 100 below the centre, so it becomes 78.
        if (width == 1) {
            // Unsigned, centred on 128.
            p[0] = static_cast<std::uint8_t>((static_cast<std::int32_t>(p[0]) - 128) * gain / full + 128);
            continue;
        }
        std::uint32_t raw = 0;
        for (std::uint32_t b = 0; b < width; ++b) raw |= static_cast<std::uint32_t>(p[b]) << (8 * b);
        // Flipping the sign bit and subtracting it extends 16 and 24-bit samples: 0xFFFFFF becomes
        // 0x7FFFFF, less 0x800000 is -1.
        const std::uint32_t sign = 1u << (8 * width - 1);
        std::int64_t v = width == 4 ? static_cast<std::int64_t>(static_cast<std::int32_t>(raw))
                                    : static_cast<std::int64_t>(raw ^ sign) - static_cast<std::int64_t>(sign);
        // The product needs 64 bits: a 24-bit peak times a gain of 64000 already overflows 32.
        v = v * gain / full;
        const std::uint32_t out = static_cast<std::uint32_t>(v);
        for (std::uint32_t b = 0; b < width; ++b) p[b] = static_cast<std::uint8_t>(out >> (8 * b));
    }
}

void scale_pcm16(std::int16_t* samples, std::size_t count, std::int32_t volume)
{
    if (volume == 1000) return;
    for (std::size_t i = 0; i < count; ++i)
        samples[i] = static_cast<std::int16_t>(static_cast<std::int32_t>(samples[i]) * volume / 1000);
}

// The next bytes of a WAV's data, up to count, read from its file into out.
// The count read; 0 with *failed set when the file could not be read.
std::uint32_t read_wav_data(WaveSource& s, char* out, std::uint32_t count, int* failed)
{
    // position never passes length, so this cannot wrap; 0 marks the end of the pass, not a
    // failure.
    std::uint32_t want = s.length - s.position;
    if (want > count) want = count;
    if (want == 0) return 0;
    std::uint32_t got = 0;
    if (!os_file_read_at(s.file, s.origin + s.position, out, want, &got) || got != want) {
        *failed = 1;
        return 0;
    }
    s.position += want;
    return want;
}

// Fills one buffer from where the source stands, going round again for a
// loop. The number of bytes filled; 0 once a one-shot has nothing left, or
// when the file could not be read (*failed set).
std::uint32_t fill(AudioChannel* channel, char* out, int* failed)
{
    WaveSource& s = channel->source;
    std::uint32_t done = 0;
    int empty_passes = 0;  // a loop pass that yields nothing ends the sound
    while (done < s.buffer_bytes && !s.ended) {
        std::uint32_t got = 0;
        if (s.mp3) {
            // The decoder counts 16-bit samples, the ring counts bytes, hence the halving and
            // doubling.
            got = static_cast<std::uint32_t>(mp3_stream_read(s.mp3, reinterpret_cast<std::int16_t*>(out + done),
                                                             (s.buffer_bytes - done) / 2)) *
                  2u;
        } else {
            got = read_wav_data(s, out + done, s.buffer_bytes - done, failed);
            if (*failed) return 0;
        }
        done += got;
        // A buffer filled exactly at the end of the data leaves here; the next call then reads
        // nothing and deals with the end of the pass.
        if (done == s.buffer_bytes) break;
        // Must come before the end-of-pass test: a decoder short of input also returns too little,
        // and would otherwise be rewound or ended early.
        if (s.mp3 && mp3_stream_starved(s.mp3)) {
            if (load_mp3_bytes(channel)) continue;
            *failed = 1;
            return 0;
        }
        // The pass has ended.
        if (!channel->loop || (got == 0 && ++empty_passes > 1)) {
            s.ended = 1;
            break;
        }
        // One empty pass is normal when the last buffer ended exactly with the data; only two in a
        // row end a loop, which keeps an empty source from spinning here.
        if (got != 0) empty_passes = 0;
        if (s.mp3) mp3_stream_rewind(s.mp3);
        else s.position = 0;
    }
    if (done == 0) return 0;
    // Read once per buffer, so one buffer has one level. For a WAV, slider 32 and gain 500 give
    // 16000 / 64000, a quarter.
    const std::int32_t slider = channel_slider(channel);
    const std::int32_t gain = channel_mix_gain(channel, playback.mix_gains);
    std::uint8_t* bytes = reinterpret_cast<std::uint8_t*>(out);
    if (s.mp3) scale_pcm16(reinterpret_cast<std::int16_t*>(out), done / 2, slider_volume(channel, channel->volume));
    else if (gain != kFullWavGain) scale_wav(bytes, done, s, slider * gain, kFullSlider * kFullWavGain);
    else if (slider != kFullSlider) scale_wav(bytes, done, s, slider, kFullSlider);
    return done;
}

// Fills and writes every free buffer of the ring. 0 when the device refused
// one (its header is taken back) or the file could not be read (*read_failed
// set).
int queue_free_buffers(AudioChannel* channel, int* read_failed)
{
    WaveSource& s = channel->source;
    while (s.queued < kRingBuffers && !s.ended) {
        // With head 3 and two queued, the device holds 3 and 0, so the next free buffer is 1.
        const int index = (s.head + s.queued) % kRingBuffers;
        char* data = buffer_of(channel, index);
        const std::uint32_t bytes = fill(channel, data, read_failed);
        if (*read_failed) return 0;
        // Nothing left to play is not a refusal, so the result is still 1.
        if (bytes == 0) break;
        OsWaveHeader* header = &channel->headers[index];
        *header = OsWaveHeader{};
        header->data = data;
        header->buffer_length = bytes;
        if (os_wave_prepare(channel->waveout, header) != 0) return 0;
        if (os_wave_write(channel->waveout, header) != 0) {
            // This header is not yet counted in queued, so unprepare_wave_stream would never reach
            // it.
            os_wave_unprepare(channel->waveout, header);
            return 0;
        }
        ++s.queued;
    }
    return 1;
}

}  // namespace

int load_mp3_bytes(AudioChannel* channel)
{
    WaveSource& s = channel->source;
    std::uint8_t* into = nullptr;
    std::size_t count = 0;
    std::size_t offset = 0;
    mp3_stream_space(s.mp3, &into, &count, &offset);
    // The window and the data both fit in 32 bits.
    const std::uint32_t want = static_cast<std::uint32_t>(count);
    std::uint32_t got = 0;
    if (want == 0 || !os_file_read_at(s.file, s.origin + static_cast<std::uint32_t>(offset), into, want, &got) ||
        got != want)
        return 0;
    // Reported only after a complete read, so the decoder never takes unread window bytes for
    // data.
    mp3_stream_loaded(s.mp3, want);
    return 1;
}

std::uint32_t ring_buffer_bytes(std::uint32_t rate, std::uint16_t block_align)
{
    const std::uint64_t ms = static_cast<std::uint64_t>(clamp_poll_ms(settings.PollMs));
    // Rounds up to whole frames: 11025 Hz at 50 ms is 551.25, so 552. block_align must not be 0
    // for the division below.
    std::uint64_t frames = (static_cast<std::uint64_t>(rate) * ms + 999) / 1000;
    const std::uint64_t most = kMaxRingBufferBytes / block_align;
    if (frames > most) frames = most;
    if (frames == 0) frames = 1;
    return static_cast<std::uint32_t>(frames * block_align);
}

int start_wave_stream(AudioChannel* channel)
{
    channel->source.head = 0;
    channel->source.queued = 0;
    channel->source.ended = 0;
    for (OsWaveHeader& header : channel->headers) header = OsWaveHeader{};
    int read_failed = 0;
    // A source that yields no samples queues nothing and counts as a failed start.
    return queue_free_buffers(channel, &read_failed) && channel->source.queued > 0;
}

int refill_wave_stream(AudioChannel* channel)
{
    WaveSource& s = channel->source;
    // Stops at the first unfinished header, since buffers are played in the order they were
    // written.
    while (s.queued > 0 && (channel->headers[s.head].flags & kWaveHeaderDone)) {
        os_wave_unprepare(channel->waveout, &channel->headers[s.head]);
        s.head = (s.head + 1) % kRingBuffers;
        --s.queued;
    }
    int read_failed = 0;
    if (!queue_free_buffers(channel, &read_failed)) {
        log_line(read_failed && s.mp3            ? "MP3: stream read failed"
                 : read_failed || !channel->loop ? "WAV: stream refill failed"
                                                 : "WAV: loop restart failed");
        return 0;
    }
    // A one-shot that has ended still returns 1 until its last buffer is taken back; the 0 after
    // that is not logged.
    return s.queued > 0;
}

void unprepare_wave_stream(AudioChannel* channel)
{
    WaveSource& s = channel->source;
    // Goes by queued alone and ignores the done flag, leaving the ring empty.
    for (; s.queued > 0; --s.queued) {
        os_wave_unprepare(channel->waveout, &channel->headers[s.head]);
        s.head = (s.head + 1) % kRingBuffers;
    }
}

int wave_stream_played_out(const AudioChannel* channel)
{
    const WaveSource& s = channel->source;
    if (!s.ended) return 0;
    // Only looks at the flags and takes nothing back; an ended sound with no queued headers counts
    // as played out.
    for (int i = 0; i < s.queued; ++i)
        if (!(channel->headers[(s.head + i) % kRingBuffers].flags & kWaveHeaderDone)) return 0;
    return 1;
}
