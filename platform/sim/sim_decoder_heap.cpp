// The MP3 decoder's heap in the simulated world: the C library's malloc,
// realloc and free, counted in sim.accounting.live_decoder_buffers so a test
// can prove that every decoded buffer was released, and measured in bytes
// for the benchmarks.
#include "platform/sim/sim_decoder_heap.h"

#include <cstdint>
#include <cstdlib>

#include "platform/platform.h"
#include "platform/sim/sim_countdown.h"
#include "platform/sim/sim_faults.h"
#include "platform/sim/sim_state.h"

namespace {

void note(void* memory, std::size_t size)
{
    sim.decoder_heap.sizes[memory] = size;
    sim.decoder_heap.live_bytes += size;
    if (sim.decoder_heap.live_bytes > sim.decoder_heap.peak_bytes)
        sim.decoder_heap.peak_bytes = sim.decoder_heap.live_bytes;
}

void count_request(std::size_t size)
{
    ++sim.decoder_heap.requests;
    sim.decoder_heap.last_request = size;
}

void forget(void* memory)
{
    auto found = sim.decoder_heap.sizes.find(memory);
    if (found == sim.decoder_heap.sizes.end()) return;
    sim.decoder_heap.live_bytes -= found->second;
    sim.decoder_heap.sizes.erase(found);
}

}  // namespace

void sim_decoder_heap_reset_peak()
{
    sim.decoder_heap.peak_bytes = sim.decoder_heap.live_bytes;
    sim.decoder_heap.requests = 0;
    sim.decoder_heap.last_request = 0;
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
    auto found = sim.decoder_heap.sizes.find(memory);
    const std::size_t old_size = found == sim.decoder_heap.sizes.end() ? 0 : found->second;
    if (found != sim.decoder_heap.sizes.end()) sim.decoder_heap.sizes.erase(found);
    const std::uintptr_t before = reinterpret_cast<std::uintptr_t>(memory);
    void* moved = std::realloc(memory, size ? size : 1);
    if (!moved) {
        if (old_size) sim.decoder_heap.sizes[memory] = old_size;
        return nullptr;
    }
    if (reinterpret_cast<std::uintptr_t>(moved) == before) sim.decoder_heap.live_bytes -= old_size;
    sim.decoder_heap.live_bytes += size;
    if (sim.decoder_heap.live_bytes > sim.decoder_heap.peak_bytes)
        sim.decoder_heap.peak_bytes = sim.decoder_heap.live_bytes;
    if (reinterpret_cast<std::uintptr_t>(moved) != before) sim.decoder_heap.live_bytes -= old_size;
    sim.decoder_heap.sizes[moved] = size;
    return moved;
}

void os_decoder_free(void* memory)
{
    if (!memory) return;
    forget(memory);
    std::free(memory);
    --sim.accounting.live_decoder_buffers;
}
