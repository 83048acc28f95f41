#include "platform/minimp3/mp3_stream_decode.h"

#include <climits>
#include <cstring>

#include "platform/minimp3/minimp3_headers.h"

// The loader stops at a change of channels unless this is defined; the
// stream stops there too, so it holds the loader's rule only without it.
#ifdef MINIMP3_ALLOW_MONO_STEREO_TRANSITION
#error "mp3_stream_decode stops at a change of channels, as minimp3's loader does without this setting"
#endif

struct Mp3Stream {
    mp3dec_t decoder;
    const std::uint8_t* begin;  // past the ID3v2 tag
    const std::uint8_t* data;   // the next frame to decode
    std::size_t size;           // bytes left from data
    std::size_t begin_size;
    const std::uint8_t* first;  // the bytes the decoder took for the first frame with samples
    std::size_t first_bytes;
    int channels;
    int hz;
    int layer;
    int ended;
    std::uint64_t skip;         // values to leave out at the start of a pass
    std::uint64_t length;       // values a pass plays; 0: all
    std::uint64_t produced;     // values of this pass decoded so far (skipped ones too)
    std::size_t held;           // values of `frame` not yet read
    std::size_t held_at;
    mp3d_sample_t frame[MINIMP3_MAX_SAMPLES_PER_FRAME];
};

namespace {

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

// Decodes the next frame that yields samples into s->frame, as the loader
// walks them. 0 at the end of the stream (the data ends, or another stream
// begins).
std::size_t decode_next(Mp3Stream* s)
{
    while (!s->ended) {
        mp3dec_frame_info_t info;
        std::memset(&info, 0, sizeof info);
        const int available = s->size > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(s->size);
        const int frames = mp3dec_decode_frame(&s->decoder, s->data, available, s->frame, &info);
        // The decoder never reports more bytes than it was given.
        const std::uint8_t* at = s->data;
        s->data += info.frame_bytes;
        s->size -= static_cast<std::size_t>(info.frame_bytes);
        if (frames > 0) {
            if (s->channels == 0) {
                s->channels = info.channels;
                s->hz = info.hz;
                s->layer = info.layer;
                s->first = at;
                s->first_bytes = static_cast<std::size_t>(info.frame_bytes);
            } else if (info.hz != s->hz || info.layer != s->layer || info.channels != s->channels) {
                s->ended = 1;  // another stream begins: the loader stops here
                return 0;
            }
            return static_cast<std::size_t>(frames) * static_cast<std::size_t>(info.channels);
        }
        if (info.frame_bytes == 0) s->ended = 1;
    }
    return 0;
}

}  // namespace

std::size_t mp3_stream_bytes()
{
    return sizeof(Mp3Stream);
}

int mp3_stream_open(Mp3Stream* stream, const std::uint8_t* data, std::size_t size, int* channels, int* hz)
{
    std::memset(stream, 0, sizeof *stream);
    if (!skip_id3v2(&data, &size)) return 0;
    stream->begin = data;
    stream->data = data;
    stream->size = size;
    stream->begin_size = size;
    mp3dec_init(&stream->decoder);
    stream->held = decode_next(stream);
    if (stream->held == 0) return 0;
    *channels = stream->channels;
    *hz = stream->hz;
    return 1;
}

void mp3_stream_rewind(Mp3Stream* stream)
{
    // From the start with a fresh decoder, so every pass decodes exactly as
    // the first did (a frame may lean on the bit reservoir of one before it).
    mp3dec_init(&stream->decoder);
    stream->data = stream->begin;
    stream->size = stream->begin_size;
    stream->ended = 0;
    stream->produced = 0;
    stream->held_at = 0;
    stream->held = decode_next(stream);
}

void mp3_stream_trim(Mp3Stream* stream, std::uint64_t skip, std::uint64_t length)
{
    stream->skip = skip;
    stream->length = length;
}

std::size_t mp3_stream_read(Mp3Stream* stream, std::int16_t* out, std::size_t capacity)
{
    std::size_t done = 0;
    while (done < capacity) {
        if (stream->held == 0) {
            stream->held_at = 0;
            stream->held = decode_next(stream);
            if (stream->held == 0) break;
        }
        std::size_t n = stream->held;
        // Leave out what comes before the trimmed start and after its end.
        if (stream->produced < stream->skip) {
            const std::uint64_t drop = stream->skip - stream->produced < n ? stream->skip - stream->produced : n;
            stream->produced += drop;
            stream->held_at += static_cast<std::size_t>(drop);
            stream->held -= static_cast<std::size_t>(drop);
            continue;
        }
        if (stream->length != 0) {
            const std::uint64_t end = stream->skip + stream->length;
            if (stream->produced >= end) {
                stream->held = 0;
                stream->ended = 1;
                break;
            }
            if (end - stream->produced < n) n = static_cast<std::size_t>(end - stream->produced);
        }
        if (n > capacity - done) n = capacity - done;
        std::memcpy(out + done, stream->frame + stream->held_at, n * sizeof(std::int16_t));
        done += n;
        stream->produced += n;
        stream->held_at += n;
        stream->held -= n;
    }
    return done;
}

void mp3_stream_first_frame(const Mp3Stream* stream, const std::uint8_t** bytes, std::size_t* size)
{
    *bytes = stream->first;
    *size = stream->first_bytes;
}
