/*
 * Reads a byte range that may run from file spans into the bytes held in memory: a binary search
 * finds the first span, a loop walks on through the rest, and one copy from memory finishes the
 * range.
 */
#include "tools/audio/sample_pieces.h"

#include <algorithm>
#include <cstring>

std::size_t sample_pieces_read(const SamplePieces& pieces, std::uint64_t offset, std::uint8_t* out, std::size_t size)
{
    if (offset >= pieces.size) return 0;
    size = static_cast<std::size_t>(std::min<std::uint64_t>(size, pieces.size - offset));
    const std::uint64_t spilled = pieces.size - pieces.held.size();
    // Finds the first span that begins after offset, so the one before it holds the byte: with
    // spans at 0 and 100, offset 100 gives the end, and span - 1 is the second.
    auto span = std::upper_bound(pieces.spilled.begin(), pieces.spilled.end(), offset,
                                 [](std::uint64_t at, const SampleSpan& s) { return at < s.offset; });
    std::size_t done = 0;
    for (; done < size && offset < spilled; ++span) {
        const SampleSpan& s = *(span - 1);
        const std::uint64_t within = offset - s.offset;
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(size - done, s.bytes - within));
        if (std::fseek(s.file, static_cast<long>(s.at + within), SEEK_SET) != 0 ||
            std::fread(out + done, 1, n, s.file) != n)
            return done;
        done += n;
        offset += n;
    }
    if (done < size) std::memcpy(out + done, pieces.held.data() + (offset - spilled), size - done);
    return size;
}

std::vector<std::uint8_t> sample_pieces_bytes(const SamplePieces& pieces)
{
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(pieces.size));
    bytes.resize(sample_pieces_read(pieces, 0, bytes.data(), bytes.size()));
    return bytes;
}
