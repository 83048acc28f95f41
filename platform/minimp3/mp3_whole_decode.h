// Decodes a whole MP3 held in memory into interleaved 16-bit samples, with
// the rules of minimp3's whole-buffer loader (mp3dec_load_buf): past an
// ID3v2 tag at the start, from the first frame that yields samples, until the
// sample rate, layer or channel count changes.
//
// Unlike that loader it never grows a buffer: a first walk counts the
// samples from the frame headers, one allocation of exactly that many
// samples comes from the decoder heap (os_decoder_malloc), and a second walk
// decodes into it. A refused allocation is a failed decode with nothing held.
#pragma once

#include <cstddef>
#include <cstdint>

struct Mp3WholeDecode {
    std::int16_t* samples;  // from os_decoder_malloc; release with os_decoder_free
    std::size_t count;      // 16-bit values, all channels together
    int channels;           // 1 or 2
    int hz;
    int layer;
};

// 1 with the samples in out; 0 with nothing allocated when the data yields
// no samples, more than max_samples, or the memory is refused.
int mp3_decode_whole(const std::uint8_t* data, std::size_t size, std::size_t max_samples, Mp3WholeDecode* out);
