// The encoder's delay and padding that a LAME (or Lavc) tag records in the
// Xing/Info frame at the start of an MP3: what a seamless loop needs left out
// of every pass. The tag's frame itself, when it decodes (to silence), is
// left out too, and so is the decoder's own delay of 529 samples that the
// encoder's figures leave to it.
#pragma once

#include <cstddef>
#include <cstdint>

struct Mp3Gapless {
    std::uint64_t skip;    // values (all channels together) to leave out at the start
    std::uint64_t length;  // values of music after them
};

// Looks for the tag in the bytes the decoder took for the first frame that
// yielded samples (frame, size: from mp3_stream_first_frame), a stream of
// `channels` channels. 1 with the trim; 0 when there is no complete tag or
// its figures do not add up.
int mp3_read_gapless(const std::uint8_t* frame, std::size_t size, int channels, Mp3Gapless* out);
