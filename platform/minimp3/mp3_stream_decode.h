// Decodes an MP3 a few frames at a time, into interleaved 16-bit samples,
// with the rules of minimp3's whole-buffer loader (mp3dec_load_buf): past an
// ID3v2 tag at the start, from the first frame that yields samples, until the
// sample rate, layer or channel count changes. A frame whose decoding fails
// yields nothing and the stream goes on.
//
// The compressed bytes pass through a window that the caller provides and
// fills as the stream asks (mp3_stream_space, mp3_stream_loaded): the stream
// drops what it has decoded and asks for the bytes that follow, so its
// memory is the window, the decoder and one frame of samples (about 11 KB)
// whatever the file's length. A stream whose data fits in the window is
// loaded once; a longer one is loaded again from its start for every pass of
// a loop.
#pragma once

#include <cstddef>
#include <cstdint>

struct Mp3Stream;

// The smallest window a stream works with: the decoder may look 64 KiB past
// a frame before it accepts it, and a window that holds twice that and more
// always moves on.
constexpr std::size_t kMp3MinWindowBytes = 192 * 1024;

// The bytes a stream's state takes (its memory needs no more than the
// alignment of a pointer).
std::size_t mp3_stream_bytes();

// Starts a stream over `total` bytes of data that come into `window`
// (`capacity` bytes, at least kMp3MinWindowBytes, kept in place while the
// stream is read). The decoder is handed only frames it would take the same
// way from the whole data, and waits (starves) for more bytes otherwise.
void mp3_stream_begin(Mp3Stream* stream, std::uint8_t* window, std::size_t capacity, std::size_t total);

// Where the data's next bytes go, once the stream has dropped what it no
// longer needs: up to *count bytes at *into, those from *offset of the data
// on. *count is 0 when the window has no room or the data is all in.
void mp3_stream_space(Mp3Stream* stream, std::uint8_t** into, std::size_t* count, std::size_t* offset);

// The first `count` bytes that mp3_stream_space asked for are in place.
void mp3_stream_loaded(Mp3Stream* stream, std::size_t count);

// For data held whole in memory (`total` bytes at data): copies up to `most`
// of the bytes the stream asks for into its window. 0 when it asks for none.
int mp3_stream_feed(Mp3Stream* stream, const std::uint8_t* data, std::size_t most);

// Finds the stream's first frame with samples. 1 with its channel count (1
// or 2) and rate; 0 when no frame yields samples; -1 when it needs more of
// the data loaded first (then call it again).
int mp3_stream_open(Mp3Stream* stream, int* channels, int* hz);

// 1 when the last read or open stopped for want of data rather than at the
// stream's end.
int mp3_stream_starved(const Mp3Stream* stream);

// Up to capacity values (all channels together; a multiple of the channel
// count) of the stream from where it stands. Fewer only at its end (0 once
// it has ended) or when it starves.
std::size_t mp3_stream_read(Mp3Stream* stream, std::int16_t* out, std::size_t capacity);

// Back to the first sample, for the next pass of a loop (the data is asked
// for again from its start when the window no longer holds it).
void mp3_stream_rewind(Mp3Stream* stream);

// Trims a loop's passes to the music the encoder recorded: skip values are
// left out at the start of every pass and a pass ends after length values
// (from mp3_gapless_trim). A length of 0 leaves the stream whole.
void mp3_stream_trim(Mp3Stream* stream, std::uint64_t skip, std::uint64_t length);

// The bytes the decoder took for the first frame that yielded samples (any
// bytes it stepped over before it included), where an encoder's tag lies;
// null once the window no longer holds them (ask right after opening).
void mp3_stream_first_frame(const Mp3Stream* stream, const std::uint8_t** bytes, std::size_t* size);
