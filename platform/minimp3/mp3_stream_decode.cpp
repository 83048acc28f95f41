#include "platform/minimp3/mp3_stream_decode.h"

#include <climits>
#include <cstring>

#include "platform/minimp3/minimp3_headers.h"

// The loader stops at a change of channels unless this is defined; the
// stream stops there too, so it holds the loader's rule only without it.
#ifdef MINIMP3_ALLOW_MONO_STEREO_TRANSITION
#error "mp3_stream_decode stops at a change of channels, as minimp3's loader does without this setting"
#endif

// Offsets count bytes from the start of the data.
struct Mp3Stream {
    mp3dec_t decoder;
    std::uint8_t* window;  // holds the data from window_at on
    std::size_t capacity;
    std::size_t window_at;
    std::size_t window_bytes;  // bytes of the window in place
    std::size_t total;         // bytes of the data
    int starved;               // the last read stopped for want of bytes
    int opened;                // an ID3v2 tag at the start has been stepped over
    std::size_t begin;         // past that tag
    std::size_t at;            // the next frame to decode
    std::size_t first;         // the bytes the decoder took for the first frame with samples
    std::size_t first_bytes;
    int channels;
    int hz;
    int layer;
    int ended;
    std::uint64_t skip;      // values to leave out at the start of a pass
    std::uint64_t length;    // values a pass plays; 0: all
    std::uint64_t produced;  // values of this pass decoded so far (skipped ones too)
    std::size_t held;        // values of `frame` not yet read
    std::size_t held_at;
    mp3d_sample_t frame[MINIMP3_MAX_SAMPLES_PER_FRAME];
};

namespace {

// The loader's skip of an ID3v2 tag at the start of `size` bytes whose first
// (at least 10 when there are more) are p: its size bytes are read without
// their top bits and a footer is not counted. False when the tag claims more
// than the data holds (the loader then yields nothing).
bool skip_id3v2(const std::uint8_t* p, std::size_t size, std::size_t* skip)
{
    *skip = 0;
    if (size <= 10 || p[0] != 'I' || p[1] != 'D' || p[2] != '3') return true;
    const std::size_t tag = ((static_cast<std::size_t>(p[6] & 0x7f) << 21) |
                             (static_cast<std::size_t>(p[7] & 0x7f) << 14) |
                             (static_cast<std::size_t>(p[8] & 0x7f) << 7) | static_cast<std::size_t>(p[9] & 0x7f)) +
                            10;
    if (tag > size) return false;
    *skip = tag;
    return true;
}

// Bytes past a frame's start that the decoder may look at to accept it: ten
// more frame headers of at most 2885 bytes apart (an MPEG-2.5 layer II
// frame with padding), or a free-format search over twice 2304 bytes.
constexpr std::size_t kLookahead = 64 * 1024;

// Past the look-ahead, the most bytes a frame takes (an MPEG-2.5 layer II
// frame with padding) and a header: a search that reached only this far
// from the end of a full window found nothing before it.
constexpr std::size_t kSearchMargin = kLookahead + 4096;

constexpr std::size_t kId3v1Bytes = 128;

// Where the decoder's data ends. The loader takes a frame only when another
// frame, or nothing, follows it, so it drops the last frame of a file that
// ends in an ID3v1 tag; a pass trimmed to the encoder's samples needs that
// frame, so a trimmed stream ends its data where the tag begins.
std::size_t data_end(const Mp3Stream* s)
{
    const std::size_t window_end = s->window_at + s->window_bytes;
    if (s->length == 0 || window_end != s->total || s->window_bytes < kId3v1Bytes) return window_end;
    const std::uint8_t* tag = s->window + (s->window_bytes - kId3v1Bytes);
    return tag[0] == 'T' && tag[1] == 'A' && tag[2] == 'G' ? window_end - kId3v1Bytes : window_end;
}

// One call of the decoder on the frame at s->at, exactly as on the whole
// data. While not all of it is in the window, a probe without samples (which
// finds the frame as the call would) shows how far the call reaches; when
// that passes what the window holds less the look-ahead, nothing is decoded
// and the stream starves: -1. The probe changes only what the call would
// change before decoding; a search it made (the call would have cleared the
// decoder for it too) is started afresh next time.
//
// A search that finds nothing in a full window would starve for ever: the
// bytes it has ruled out are stepped over as one call without samples (0),
// which leaves the call that follows where the search over the whole data
// would have gone on, with the decoder cleared as that search had it.
int decode_call(Mp3Stream* s, mp3dec_frame_info_t* info)
{
    std::memset(info, 0, sizeof *info);
    const std::size_t window_end = s->window_at + s->window_bytes;
    if (s->at < s->window_at || s->at > window_end) return -1;
    const std::uint8_t* data = s->window + (s->at - s->window_at);
    const std::size_t usable = data_end(s);
    const std::size_t end = usable > s->at ? usable - s->at : 0;
    const int available = end > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(end);
    if (window_end < s->total) {
        // Twice the look-ahead: a probe that reaches past it has searched
        // (a frame taken straight after the last one is far shorter), and the
        // search starts afresh with the call anyway.
        if (end < 2 * kLookahead) return -1;
        mp3dec_decode_frame(&s->decoder, data, available, nullptr, info);
        if (static_cast<std::size_t>(info->frame_bytes) + kLookahead > end) {
            mp3dec_init(&s->decoder);
            std::memset(info, 0, sizeof *info);
            if (end < s->capacity) return -1;
            info->frame_bytes = static_cast<int>(end - kSearchMargin);
            return 0;
        }
        std::memset(info, 0, sizeof *info);
    }
    return mp3dec_decode_frame(&s->decoder, data, available, s->frame, info);
}

// Decodes the next frame that yields samples into s->frame, as the loader
// walks them. 0 at the end of the stream (the data ends, or another stream
// begins) or when it starves.
std::size_t decode_next(Mp3Stream* s)
{
    s->starved = 0;
    while (!s->ended) {
        mp3dec_frame_info_t info;
        const int frames = decode_call(s, &info);
        if (frames < 0) {
            s->starved = 1;
            return 0;
        }
        // The decoder never reports more bytes than it was given.
        const std::size_t at = s->at;
        s->at += static_cast<std::size_t>(info.frame_bytes);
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

void mp3_stream_begin(Mp3Stream* stream, std::uint8_t* window, std::size_t capacity, std::size_t total)
{
    std::memset(stream, 0, sizeof *stream);
    stream->window = window;
    stream->capacity = capacity;
    stream->total = total;
}

void mp3_stream_space(Mp3Stream* stream, std::uint8_t** into, std::size_t* count, std::size_t* offset)
{
    Mp3Stream& s = *stream;
    const std::size_t window_end = s.window_at + s.window_bytes;
    if (s.at < s.window_at || s.at > window_end) {
        // Rewound before the window, or a tag stepped over past it.
        s.window_at = s.at;
        s.window_bytes = 0;
    } else if (s.at > s.window_at) {
        const std::size_t drop = s.at - s.window_at;
        std::memmove(s.window, s.window + drop, s.window_bytes - drop);
        s.window_at = s.at;
        s.window_bytes -= drop;
    }
    *offset = s.window_at + s.window_bytes;
    *into = s.window + s.window_bytes;
    const std::size_t room = s.capacity - s.window_bytes;
    const std::size_t left = s.total - *offset;
    *count = room < left ? room : left;
}

void mp3_stream_loaded(Mp3Stream* stream, std::size_t count)
{
    stream->window_bytes += count;
}

int mp3_stream_feed(Mp3Stream* stream, const std::uint8_t* data, std::size_t most)
{
    std::uint8_t* into = nullptr;
    std::size_t count = 0;
    std::size_t offset = 0;
    mp3_stream_space(stream, &into, &count, &offset);
    if (count > most) count = most;
    if (count == 0) return 0;
    std::memcpy(into, data + offset, count);
    mp3_stream_loaded(stream, count);
    return 1;
}

int mp3_stream_open(Mp3Stream* stream, int* channels, int* hz)
{
    if (!stream->opened) {
        // The tag's size is read from its header, checked against the whole.
        if (stream->window_bytes < 10 && stream->window_bytes < stream->total) return -1;
        std::size_t skip = 0;
        if (!skip_id3v2(stream->window, stream->total, &skip)) return 0;
        stream->opened = 1;
        stream->begin = skip;
        stream->at = skip;
        mp3dec_init(&stream->decoder);
    }
    stream->held = decode_next(stream);
    if (stream->held == 0) return stream->starved ? -1 : 0;
    *channels = stream->channels;
    *hz = stream->hz;
    return 1;
}

int mp3_stream_starved(const Mp3Stream* stream)
{
    return stream->starved;
}

void mp3_stream_rewind(Mp3Stream* stream)
{
    // From the start with a fresh decoder, so every pass decodes exactly as
    // the first did (a frame may lean on the bit reservoir of one before it).
    mp3dec_init(&stream->decoder);
    stream->at = stream->begin;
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
    const bool held = stream->first >= stream->window_at &&
                      stream->first + stream->first_bytes <= stream->window_at + stream->window_bytes;
    *bytes = held ? stream->window + (stream->first - stream->window_at) : nullptr;
    *size = held ? stream->first_bytes : 0;
}
