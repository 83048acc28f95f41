#include "runtime/plugin_clock.h"

#include "platform/platform.h"

PluginClock plugin_clock;

void reset_plugin_clock()
{
    plugin_clock = PluginClock{};
}

std::uint32_t plugin_ticks()
{
    const std::uint32_t now = plugin_clock.frozen ? plugin_clock.frozen_at : os_tick_count();
    return now - plugin_clock.paused_ms;
}

void freeze_plugin_clock()
{
    if (plugin_clock.frozen) return;
    plugin_clock.frozen_at = os_tick_count();
    plugin_clock.frozen = 1;
}

void thaw_plugin_clock()
{
    if (!plugin_clock.frozen) return;
    plugin_clock.paused_ms += os_tick_count() - plugin_clock.frozen_at;
    plugin_clock.frozen = 0;
}
