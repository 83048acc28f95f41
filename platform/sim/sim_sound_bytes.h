// Bytes in memory opened as a file for libsndfile, which the simulator reads
// WAV files with: the sound card's measurement and the mixdown alike.
#pragma once

#include <sndfile.h>

#include <cstddef>
#include <cstdint>

// Where libsndfile reads from; it must outlive the handle opened on it.
struct SimSoundBytes {
    const std::uint8_t* data;
    sf_count_t size;
    sf_count_t position;
};

// Opens data[0 .. size) for reading through bytes; info is filled as
// sf_open fills it. Null when libsndfile cannot read the bytes (a codec it
// does not know, a broken header).
SNDFILE* sim_open_sound_bytes(SimSoundBytes* bytes, const std::uint8_t* data, std::size_t size,
                              SF_INFO* info);
