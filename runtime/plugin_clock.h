// The plugin's own clock: the tick count with the time the game spent paused
// taken out. Every wait of the plugin (fades, retries and their window, the
// mission-end grace, code settling, the rollback debounce) reads it, so they
// all stand still while the game is paused and go on afterwards as if no time
// had passed. Never paused, it reads exactly the tick count, wrap included.
#pragma once

#include <cstdint>

struct PluginClock {
    std::uint32_t paused_ms;  // paused time taken out so far, modulo 2^32
    std::uint32_t frozen_at;  // the tick count when the clock stopped
    std::int32_t frozen;      // 1 while the game holds the plugin paused
};

extern PluginClock plugin_clock;

// Running, with no paused time (the value at load).
void reset_plugin_clock();

// Milliseconds, wrapping at 2^32 like the tick count: the tick count minus
// the paused time; while frozen, the value it had when it stopped.
std::uint32_t plugin_ticks();

// Stops the clock at the current tick count; nothing when already stopped.
void freeze_plugin_clock();

// Lets it run on from where it stopped; nothing when it runs.
void thaw_plugin_clock();
