// The plugin's own clock: the tick count with the time the game spent paused
// taken out. Every wait of the plugin (fades, retries and their window, the
// mission-end grace, code settling, the rollback debounce) reads it, so they
// all stand still while the game is paused and go on afterwards as if no time
// had passed. Never paused, it reads exactly the tick count, wrap included.
#pragma once

#include <cstdint>

// Its record is runtime.clock (runtime_state.h).

// Milliseconds, wrapping at 2^32 like the tick count: the tick count minus
// the paused time; while frozen, the value it had when it stopped.
std::uint32_t plugin_ticks();

// Stops the clock at the current tick count; nothing when already stopped.
void freeze_plugin_clock();

// Lets it run on from where it stopped; nothing when it runs.
void thaw_plugin_clock();
