// The MP3 decoder's heap in the simulated world: the C library's malloc,
// realloc and free, counted in sim.accounting.live_decoder_buffers so a test
// can prove that every decoded buffer was released.
#include <cstdlib>

#include "platform/platform.h"
#include "platform/sim/sim_world.h"

void* os_decoder_malloc(std::size_t size)
{
    if (sim_fault_active(SimFault::decoder_alloc)) return nullptr;
    void* memory = std::malloc(size ? size : 1);
    if (memory) ++sim.accounting.live_decoder_buffers;
    return memory;
}

void* os_decoder_realloc(void* memory, std::size_t size)
{
    if (!memory) return os_decoder_malloc(size);
    // Moving or resizing a live buffer leaves the count as it is; a failure
    // leaves the old buffer live.
    return std::realloc(memory, size ? size : 1);
}

void os_decoder_free(void* memory)
{
    if (!memory) return;
    std::free(memory);
    --sim.accounting.live_decoder_buffers;
}
