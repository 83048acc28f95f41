/*
 * Serves a block of memory to libsndfile through its virtual I/O callbacks. They share one
 * SimSoundBytes as their user pointer, whose position seeks and reads move. Opening sets the
 * position to 0 before libsndfile makes its first call.
 */
#include "platform/sim/sim_sound_bytes.h"

#include <cstdio>
#include <cstring>

namespace {

sf_count_t bytes_length(void* user)
{
    return static_cast<SimSoundBytes*>(user)->size;
}

sf_count_t bytes_seek(sf_count_t offset, int whence, void* user)
{
    SimSoundBytes* f = static_cast<SimSoundBytes*>(user);
    const sf_count_t base = whence == SEEK_CUR ? f->position : whence == SEEK_END ? f->size : 0;
    const sf_count_t to = base + offset;
    // Seeking exactly to the end is allowed; a refused seek leaves the position alone, so it stays
    // within 0..size.
    if (to < 0 || to > f->size) return -1;
    f->position = to;
    return to;
}

sf_count_t bytes_read(void* out, sf_count_t count, void* user)
{
    SimSoundBytes* f = static_cast<SimSoundBytes*>(user);
    if (count < 0) return 0;
    const sf_count_t n = count < f->size - f->position ? count : f->size - f->position;
    const sf_count_t data_size = f->held < 0 ? f->size : f->held;
    // With size 100, held 40 and position 30, a read of 20 copies 10 bytes and zeroes 10, yet
    // returns 20, so libsndfile sees no short read.
    const sf_count_t held = f->position >= data_size ? 0 : n < data_size - f->position ? n : data_size - f->position;
    if (held > 0) std::memcpy(out, f->data + f->position, static_cast<std::size_t>(held));
    if (n > held) std::memset(static_cast<char*>(out) + held, 0, static_cast<std::size_t>(n - held));
    f->position += n;
    return n;
}

sf_count_t bytes_write(const void*, sf_count_t, void*)
{
    return 0;
}

sf_count_t bytes_tell(void* user)
{
    return static_cast<SimSoundBytes*>(user)->position;
}

}  // namespace

SNDFILE* sim_open_sound_bytes(SimSoundBytes* bytes, const std::uint8_t* data, std::size_t size, SF_INFO* info)
{
    *bytes = SimSoundBytes{data, static_cast<sf_count_t>(size), 0, -1};
    return sim_reopen_sound_bytes(bytes, info);
}

SNDFILE* sim_reopen_sound_bytes(SimSoundBytes* bytes, SF_INFO* info)
{
    bytes->position = 0;
    // libsndfile keeps its own copy of the table.
    SF_VIRTUAL_IO io{bytes_length, bytes_seek, bytes_read, bytes_write, bytes_tell};
    *info = SF_INFO{};
    return sf_open_virtual(&io, SFM_READ, info, bytes);
}
