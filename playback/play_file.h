// The one entry through which every part starts a sound: replaces whatever
// the channel plays with the given file, chooses the route by the extension,
// falls back from route to route and logs what started or that nothing did.
//
//   WAV:       waveOut from memory -> MCI waveaudio -> MCI, driver the system picks
//   any other: MCI mpegvideo -> MCI, driver the system picks -> decoded in memory on waveOut
//   an MP3 loop, when the mission's mix asks for seamless loops:
//              decoded on waveOut -> MCI mpegvideo -> MCI, driver the system picks
#pragma once

#include <cstdint>

#include "playback/audio_channel.h"

// Plays path on the channel. loop non-zero repeats it until stopped. volume
// (0..1000) is stored in the channel; start_volume is the MCI volume an MP3
// starts at, or -1 to start it at volume (the music pair passes 0 to start a
// track silent for a crossfade). 1 when the file plays; after 0 the channel
// is idle.
int play_file(AudioChannel* channel, const char* path, std::int32_t loop, std::int32_t volume,
              std::int32_t start_volume);
