// The keyboard and game-memory groups of the platform layer: two key bits,
// an array of script globals and the few bytes of the game's state that
// scenario events write.
#include "platform/platform.h"
#include "platform/sim/sim_countdown.h"
#include "platform/sim/sim_faults.h"
#include "platform/sim/sim_state.h"

int os_key_down(int virtual_key)
{
    if (virtual_key == kKeyF10) return sim.key_f10 ? 1 : 0;
    if (virtual_key == kKeyF11) return sim.key_f11 ? 1 : 0;
    return 0;
}

std::int32_t os_read_global(std::uint32_t index)
{
    return index < kSimGlobalCount ? sim.globals[index] : 0;
}

void os_read_global_bytes(std::uint32_t index, std::uint8_t out[8])
{
    for (std::uint32_t slot = 0; slot < 2; ++slot) {
        std::uint32_t value = static_cast<std::uint32_t>(os_read_global(index + slot));
        for (std::uint32_t b = 0; b < 4; ++b) out[slot * 4 + b] = static_cast<std::uint8_t>(value >> (8 * b));
    }
}

int os_read_game_memory(std::uint32_t address, void* out, std::uint32_t size)
{
    ++sim.other_calls.game_memory_reads;
    if (sim_call_fails(SimCall::game_memory_reads)) return 0;
    if (sim_fault_active(SimFault::game_memory)) return 0;
    std::uint8_t* bytes = static_cast<std::uint8_t*>(out);
    for (std::uint32_t i = 0; i < size; ++i) {
        auto found = sim.game_bytes.find(address + i);
        if (found == sim.game_bytes.end()) return 0;
        bytes[i] = found->second;
    }
    return 1;
}

std::uint8_t os_read_game_byte(std::uint32_t address)
{
    // On Windows a plain load of an unmapped address faults the game.
    auto found = sim.game_bytes.find(address);
    if (found == sim.game_bytes.end() || sim_fault_active(SimFault::game_memory)) {
        ++sim.accounting.unmapped_game_reads;
        return 0;
    }
    return found->second;
}
