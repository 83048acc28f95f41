// The bytes the MP3 decoder holds through its heap (os_decoder_*), for the
// benchmarks' peak-memory figures. The count of live buffers is in
// sim.accounting.live_decoder_buffers; the bytes in sim.decoder_heap.
#pragma once

#include <cstddef>

#include "platform/sim/sim_state.h"  // SimDecoderHeap: sim.decoder_heap

// Starts a new peak from what lives now, and counts requests from zero.
void sim_decoder_heap_reset_peak();
