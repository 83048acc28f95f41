// The folder of the host executable and the two files beside it. They live
// in runtime.paths (runtime_state.h).
#pragma once

#include "runtime/runtime_state.h"

// Fills the three buffers from the host executable's path.
void build_process_paths();
