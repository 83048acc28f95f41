// The MP3 decoder's heap in the simulated world: the C library's malloc,
// realloc and free, counted in sim.accounting.live_decoder_buffers so a test
// can prove that every decoded buffer was released, and measured in bytes
// for the benchmarks.
#include "platform/sim/sim_decoder_heap.h"

#include <cstdint>
#include <cstdlib>
#include <unordered_map>

#include "platform/platform.h"
#include "platform/sim/sim_countdown.h"
#include "platform/sim/sim_world.h"

SimDecoderHeap sim_decoder_heap;

namespace {

// Size of every live buffer. Buffers outlive sim_reset (a channel frees its
// samples after it), so this is never cleared.
std::unordered_map<void*, std::size_t>& sizes()
{
    static std::unordered_map<void*, std::size_t> table;
    return table;
}

void note(void* memory, std::size_t size)
{
    sizes()[memory] = size;
    sim_decoder_heap.live_bytes += size;
    if (sim_decoder_heap.live_bytes > sim_decoder_heap.peak_bytes)
        sim_decoder_heap.peak_bytes = sim_decoder_heap.live_bytes;
}

void count_request(std::size_t size)
{
    ++sim_decoder_heap.requests;
    sim_decoder_heap.last_request = size;
}

void forget(void* memory)
{
    auto found = sizes().find(memory);
    if (found == sizes().end()) return;
    sim_decoder_heap.live_bytes -= found->second;
    sizes().erase(found);
}

}  // namespace

void sim_decoder_heap_reset_peak()
{
    sim_decoder_heap.peak_bytes = sim_decoder_heap.live_bytes;
    sim_decoder_heap.requests = 0;
    sim_decoder_heap.last_request = 0;
}

void* os_decoder_malloc(std::size_t size)
{
    ++sim.other_calls.allocations;
    count_request(size);
    if (sim_call_fails(SimCall::allocations)) return nullptr;
    if (sim_fault_active(SimFault::decoder_alloc) || sim_fault_active_above(SimFault::decoder_alloc_above, size))
        return nullptr;
    void* memory = std::malloc(size ? size : 1);
    if (!memory) return nullptr;
    ++sim.accounting.live_decoder_buffers;
    note(memory, size);
    return memory;
}

void* os_decoder_realloc(void* memory, std::size_t size)
{
    if (!memory) return os_decoder_malloc(size);
    ++sim.other_calls.allocations;
    count_request(size);
    if (sim_call_fails(SimCall::allocations)) return nullptr;
    if (sim_fault_active_above(SimFault::decoder_alloc_above, size)) return nullptr;
    // Moving or resizing a live buffer leaves the count as it is; a failure
    // leaves the old buffer live. A move holds both buffers while it copies.
    auto found = sizes().find(memory);
    const std::size_t old_size = found == sizes().end() ? 0 : found->second;
    if (found != sizes().end()) sizes().erase(found);
    const std::uintptr_t before = reinterpret_cast<std::uintptr_t>(memory);
    void* moved = std::realloc(memory, size ? size : 1);
    if (!moved) {
        if (old_size) sizes()[memory] = old_size;
        return nullptr;
    }
    if (reinterpret_cast<std::uintptr_t>(moved) == before) sim_decoder_heap.live_bytes -= old_size;
    sim_decoder_heap.live_bytes += size;
    if (sim_decoder_heap.live_bytes > sim_decoder_heap.peak_bytes)
        sim_decoder_heap.peak_bytes = sim_decoder_heap.live_bytes;
    if (reinterpret_cast<std::uintptr_t>(moved) != before) sim_decoder_heap.live_bytes -= old_size;
    sizes()[moved] = size;
    return moved;
}

void os_decoder_free(void* memory)
{
    if (!memory) return;
    forget(memory);
    std::free(memory);
    --sim.accounting.live_decoder_buffers;
}
