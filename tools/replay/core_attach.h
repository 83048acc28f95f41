// The simulated world's ties to the core it stands under, made once per
// world: the replay, the check and every test that runs the core need them.
#pragma once

// Hands the simulated world what it needs of the core it stands under: the
// worker's running flag, which the end event clears, and the poll interval,
// for which a press holds its key. Call after sim_reset.
void sim_attach_core();
