// The bytes the MP3 decoder holds through its heap (os_decoder_*), for the
// benchmarks' peak-memory figures. The count of live buffers is in
// sim.accounting.live_decoder_buffers.
#pragma once

#include <cstddef>

struct SimDecoderHeap {
    std::size_t live_bytes;
    std::size_t peak_bytes;  // the most live_bytes has been since the last reset_peak
};

extern SimDecoderHeap sim_decoder_heap;

// Starts a new peak from what lives now.
void sim_decoder_heap_reset_peak();
