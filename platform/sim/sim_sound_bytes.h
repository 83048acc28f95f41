// Bytes in memory opened as a file for libsndfile, which the simulator reads
// WAV files with: the sound card's measurement and the mixdown alike.
#pragma once

#include <sndfile.h>

#include <cstddef>
#include <cstdint>

// Where libsndfile reads from; it must outlive the handle opened on it.
struct SimSoundBytes {
    const std::uint8_t* data;
    sf_count_t size;  // the file's size
    sf_count_t position;
    sf_count_t held = -1;  // the bytes of it at data when fewer than size (-1: all)
};

// Opens data[0 .. size) for reading through bytes; info is filled as
// sf_open fills it. Null when libsndfile cannot read the bytes (a codec it
// does not know, a broken header).
SNDFILE* sim_open_sound_bytes(SimSoundBytes* bytes, const std::uint8_t* data, std::size_t size, SF_INFO* info);

// Opens bytes again as they stand. Its size may claim more than its data
// holds (a file of which only the head was read): what lies past the data
// reads as zeros.
SNDFILE* sim_reopen_sound_bytes(SimSoundBytes* bytes, SF_INFO* info);
