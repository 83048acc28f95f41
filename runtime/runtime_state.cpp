/*
 * Defines the one record that the runtime's functions share as globals.
 */
#include "runtime/runtime_state.h"

RuntimeState runtime;
