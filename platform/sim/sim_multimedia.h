// The simulated sound card: an MCI interpreter and waveOut devices that know
// each file's real length and report a sound as ended once that much virtual
// time has passed.
#pragma once

// Closes every alias and device (the value at load).
void sim_multimedia_reset();

// Called whenever virtual time moves: marks finished buffers done and
// finished MCI sounds stopped.
void sim_multimedia_advance();
