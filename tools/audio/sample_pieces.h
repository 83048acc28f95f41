// Sound bytes laid out in pieces, in order: spans of open files, then the
// rest in memory. The sample store (tools/render/sample_store.h) keeps each
// waveOut run of a replay this way, so that a long run stays out of memory,
// and a mix stream reads it back from here (mix_sound.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

struct SampleSpan {
    std::FILE* file;       // open for reading while the pieces are read
    std::uint64_t at;      // where in the file
    std::uint64_t offset;  // where in the bytes
    std::uint64_t bytes;
};

struct SamplePieces {
    std::uint64_t size = 0;           // bytes in all
    std::vector<SampleSpan> spilled;  // the first ones, in order
    std::vector<std::uint8_t> held;   // the rest, in memory
};

// Copies up to `size` bytes from `offset` into out: how many (0 past their
// end, fewer when a file cannot be read).
std::size_t sample_pieces_read(const SamplePieces& pieces, std::uint64_t offset, std::uint8_t* out, std::size_t size);

// All of them, for tests of short sounds.
std::vector<std::uint8_t> sample_pieces_bytes(const SamplePieces& pieces);
