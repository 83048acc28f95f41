/*
 * Freezing records the tick count, thawing adds the span since then to paused_ms, and reading
 * subtracts that sum; unsigned arithmetic keeps each step right across the wrap.
 */
#include "runtime/plugin_clock.h"

#include "platform/platform.h"
#include "runtime/runtime_state.h"

std::uint32_t plugin_ticks()
{
    const std::uint32_t now = runtime.clock.frozen ? runtime.clock.frozen_at : os_tick_count();
    return now - runtime.clock.paused_ms;
}

void freeze_plugin_clock()
{
    if (runtime.clock.frozen) return;
    runtime.clock.frozen_at = os_tick_count();
    runtime.clock.frozen = 1;
}

void thaw_plugin_clock()
{
    if (!runtime.clock.frozen) return;
    runtime.clock.paused_ms += os_tick_count() - runtime.clock.frozen_at;
    runtime.clock.frozen = 0;
}
