#include "platform/minimp3/mp3_whole_decode.h"

#include <climits>
#include <cstring>

#include "platform/minimp3/minimp3_headers.h"
#include "platform/platform.h"

// The loader stops at a change of channels unless this is defined; the walks
// below stop there too, so they hold the loader's rule only without it.
#ifdef MINIMP3_ALLOW_MONO_STEREO_TRANSITION
#error "mp3_whole_decode stops at a change of channels, as minimp3's loader does without this setting"
#endif

namespace {

// The decoder's state and one frame of samples, 11 KB kept off the worker's
// stack. One decode runs at a time, on the worker thread.
mp3dec_t decoder;
mp3d_sample_t frame_samples[MINIMP3_MAX_SAMPLES_PER_FRAME];

struct Walk {
    std::size_t count;  // samples counted, all channels together
    int started;        // a frame has yielded samples: the stream below is set
    int channels;
    int hz;
    int layer;
    int too_many;       // the count would pass max_samples
    int overflow;       // a counted frame did not fit into the buffer
};

// The loader's skip of an ID3v2 tag at the start: its size bytes are read
// without their top bits and a footer is not counted. False when the tag
// claims more than the data holds (the loader then yields nothing).
bool skip_id3v2(const std::uint8_t** data, std::size_t* size)
{
    const std::uint8_t* p = *data;
    if (*size <= 10 || p[0] != 'I' || p[1] != 'D' || p[2] != '3') return true;
    const std::size_t skip = ((static_cast<std::size_t>(p[6] & 0x7f) << 21) |
                              (static_cast<std::size_t>(p[7] & 0x7f) << 14) |
                              (static_cast<std::size_t>(p[8] & 0x7f) << 7) | static_cast<std::size_t>(p[9] & 0x7f)) +
                             10;
    if (skip > *size) return false;
    *data += skip;
    *size -= skip;
    return true;
}

// One walk over the frames, as the loader takes them. Without `decode` a
// frame counts by its header alone (the decoder is handed no sample buffer).
// With it every frame is decoded: in place while the buffer (capacity
// samples) has a whole frame's room left, else into frame_samples, copied
// when it counts and fits.
void walk(const std::uint8_t* data, std::size_t size, int decode, std::int16_t* out, std::size_t capacity,
          std::size_t max_samples, Walk* w)
{
    *w = Walk{};
    if (!skip_id3v2(&data, &size)) return;
    mp3dec_init(&decoder);
    for (;;) {
        mp3d_sample_t* into = nullptr;
        if (decode) {
            const bool room = out && w->count <= capacity && capacity - w->count >= MINIMP3_MAX_SAMPLES_PER_FRAME;
            into = room ? out + w->count : frame_samples;
        }
        mp3dec_frame_info_t info;
        std::memset(&info, 0, sizeof info);
        const int available = size > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(size);
        const int frames = mp3dec_decode_frame(&decoder, data, available, into, &info);
        // The decoder never reports more bytes than it was given.
        data += info.frame_bytes;
        size -= static_cast<std::size_t>(info.frame_bytes);
        if (frames > 0) {
            if (!w->started) {
                w->started = 1;
                w->channels = info.channels;
                w->hz = info.hz;
                w->layer = info.layer;
            } else if (info.hz != w->hz || info.layer != w->layer || info.channels != w->channels) {
                return;  // another stream begins: the loader stops here
            }
            const std::size_t n = static_cast<std::size_t>(frames) * static_cast<std::size_t>(info.channels);
            if (n > max_samples - w->count) {
                w->too_many = 1;
                return;
            }
            if (decode && into == frame_samples) {
                if (out && w->count <= capacity && capacity - w->count >= n)
                    std::memcpy(out + w->count, frame_samples, n * sizeof(mp3d_sample_t));
                else
                    w->overflow = 1;
            }
            w->count += n;
        }
        if (info.frame_bytes == 0) return;
    }
}

}  // namespace

int mp3_decode_whole(const std::uint8_t* data, std::size_t size, std::size_t max_samples, Mp3WholeDecode* out)
{
    *out = Mp3WholeDecode{};
    Walk w;
    walk(data, size, 0, nullptr, 0, max_samples, &w);
    if (w.too_many) return 0;

    // A frame whose decoding fails (its bit reservoir is missing, its side
    // information is damaged) counts by its header but yields nothing, so for
    // sound files the header count is exact and for damaged ones at least
    // what plays. A decoder that lost its place may also find frames the
    // header walk stepped over: then the decoded samples outnumber the count,
    // and the second walk has counted them decoded, so one more allocation of
    // that size and one more walk hold them all.
    std::size_t capacity = w.count;
    std::int16_t* buffer = nullptr;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (capacity > 0) {
            buffer = static_cast<std::int16_t*>(os_decoder_malloc(capacity * sizeof(std::int16_t)));
            if (!buffer) return 0;
        }
        walk(data, size, 1, buffer, capacity, max_samples, &w);
        if (!w.overflow && !w.too_many) break;
        os_decoder_free(buffer);
        buffer = nullptr;
        if (w.too_many || attempt == 1) return 0;
        capacity = w.count;
    }
    if (w.count == 0) {
        os_decoder_free(buffer);
        return 0;
    }
    out->samples = buffer;
    out->count = w.count;
    out->channels = w.channels;
    out->hz = w.hz;
    out->layer = w.layer;
    return 1;
}
