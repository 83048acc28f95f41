// What must hold of the playback state between two passes of the main loop,
// for the long soak and the fuzz targets (no test framework needed):
//   - an idle channel holds nothing and is not paused; an active one plays
//     on exactly one route: on waveOut it owns its device and exactly one
//     buffer, which its header points into; its volume lies in 0..1000;
//   - the simulated world has exactly those devices, aliases and buffers
//     open, no file or listing, and no game memory outside what the game
//     maps has been read;
//   - the narration queue keeps within its ring;
//   - a music fade names music channels only, follows the current track and,
//     unless the game holds the plugin paused, never outlives its duration on
//     the plugin's clock.
#pragma once

#include <string>

// Empty when everything holds, else what does not (one line).
std::string check_channels();

// Empty when nothing is open or allocated in the simulated world: files,
// listings, mutexes, MCI aliases, waveOut devices, reservations, decoder
// buffers. After stop_all_audio every channel is idle, so this must hold.
std::string check_nothing_left_open();
