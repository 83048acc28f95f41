/*
 * Defines the one shared world, zeroed where no initializer applies.
 */
#include "platform/sim/sim_state.h"

SimWorld sim;
