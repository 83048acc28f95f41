// The worker: start-up, the main loop that every other subsystem plugs its
// per-pass steps into, and the shutdown.
#pragma once

#include <cstdint>

#include "platform/platform.h"

// The loop runs while this is non-zero. Only the unload path writes it (to 0);
// an aligned 32-bit store that the worker reads before its first pass and
// after every sleep.
extern volatile std::int32_t running;

// The named mutex that marks a running instance; kNoHandle when none.
extern OsHandle instance_mutex;

// The thread routine. Ignores its parameter and returns 0.
std::uint32_t worker_main(void* parameter);

// Clears running: the worker leaves its loop after its current sleep.
void request_worker_stop();

// Every process-wide record back to its value at load, so a test or a
// simulator run starts from a clean process. Every channel must be idle.
void reset_process_state();
