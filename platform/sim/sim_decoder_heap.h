// The bytes the MP3 decoder holds through its heap (os_decoder_*), for the
// benchmarks' peak-memory figures. The count of live buffers is in
// sim.accounting.live_decoder_buffers.
#pragma once

#include <cstddef>

struct SimDecoderHeap {
    std::size_t live_bytes;
    std::size_t peak_bytes;  // the most live_bytes has been since the last reset_peak
    std::size_t requests;    // os_decoder_malloc and os_decoder_realloc calls, refused ones too
    std::size_t last_request;  // the bytes the last of them asked for
};

extern SimDecoderHeap sim_decoder_heap;

// Starts a new peak from what lives now, and counts requests from zero.
void sim_decoder_heap_reset_peak();
