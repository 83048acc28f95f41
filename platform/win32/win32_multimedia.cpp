// The multimedia group of the platform layer: MCI strings and waveOut.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <mmsystem.h>

#include <cstddef>
#include <cstdlib>

#include "platform/platform.h"

// OsWaveHeader is handed to winmm as a WAVEHDR, so the layouts must agree.
static_assert(sizeof(OsWaveHeader) == sizeof(WAVEHDR), "WAVEHDR size");
// Equal sizes alone would not notice two fields of the same width changing places, so the offsets
// are compared as well.
static_assert(offsetof(OsWaveHeader, data) == offsetof(WAVEHDR, lpData), "lpData");
static_assert(offsetof(OsWaveHeader, buffer_length) == offsetof(WAVEHDR, dwBufferLength), "dwBufferLength");
static_assert(offsetof(OsWaveHeader, flags) == offsetof(WAVEHDR, dwFlags), "dwFlags");
static_assert(offsetof(OsWaveHeader, loops) == offsetof(WAVEHDR, dwLoops), "dwLoops");
static_assert(offsetof(OsWaveHeader, next) == offsetof(WAVEHDR, lpNext), "lpNext");
static_assert(offsetof(OsWaveHeader, reserved) == offsetof(WAVEHDR, reserved), "reserved");
// Windows sets this bit in the caller's own header, and the program tests it under the platform
// layer's name.
static_assert(kWaveHeaderDone == WHDR_DONE, "WHDR_DONE");

namespace {

HWAVEOUT to_device(OsHandle h)
{
    return reinterpret_cast<HWAVEOUT>(h);
}

// The cast makes no copy: winmm works on the caller's memory, so a header must stay at its address
// from prepare to unprepare.
WAVEHDR* to_header(OsWaveHeader* h)
{
    return reinterpret_cast<WAVEHDR*>(h);
}

}  // namespace

std::uint32_t os_mci_send(const char* command, char* reply, std::uint32_t reply_capacity)
{
    // No window is given for notifications, so a command's outcome comes back through the return
    // code and the reply.
    return mciSendStringA(command, reply, reply_capacity, nullptr);
}

void os_mci_error_text(std::uint32_t code, char* buffer, std::uint32_t capacity)
{
    if (capacity == 0) return;
    // An unknown code may leave the buffer unwritten, and the caller then gets an empty string.
    buffer[0] = '\0';
    mciGetErrorStringA(code, buffer, capacity);
    buffer[capacity - 1] = '\0';
}

std::uint32_t os_wave_open(OsHandle* device, const OsWaveFormat* format)
{
    // The structure starts uninitialised, so each of its fields has to be filled before the open.
    WAVEFORMATEX wfx;
    wfx.wFormatTag = format->format_tag;
    wfx.nChannels = format->channels;
    wfx.nSamplesPerSec = format->samples_per_sec;
    wfx.nAvgBytesPerSec = format->avg_bytes_per_sec;
    wfx.nBlockAlign = format->block_align;
    wfx.wBitsPerSample = format->bits_per_sample;
    wfx.cbSize = format->cb_size;
    // Starts null, so that a failed open does not hand back a stray handle.
    HWAVEOUT h = nullptr;
    // WAVE_MAPPER lets Windows choose an output device that can play the format. With
    // CALLBACK_NULL nothing is signalled when a buffer ends; the done flag in its header is the
    // only notice.
    MMRESULT r = waveOutOpen(&h, WAVE_MAPPER, &wfx, 0, 0, CALLBACK_NULL);
    *device = reinterpret_cast<OsHandle>(h);
    return r;
}

std::uint32_t os_wave_prepare(OsHandle device, OsWaveHeader* header)
{
    return waveOutPrepareHeader(to_device(device), to_header(header), sizeof(WAVEHDR));
}

std::uint32_t os_wave_write(OsHandle device, OsWaveHeader* header)
{
    return waveOutWrite(to_device(device), to_header(header), sizeof(WAVEHDR));
}

void os_wave_reset(OsHandle device)
{
    // Windows stops playback and marks every pending buffer done, after which the headers can be
    // unprepared.
    waveOutReset(to_device(device));
}

std::uint32_t os_wave_pause(OsHandle device)
{
    return waveOutPause(to_device(device));
}

std::uint32_t os_wave_restart(OsHandle device)
{
    return waveOutRestart(to_device(device));
}

void os_wave_unprepare(OsHandle device, OsWaveHeader* header)
{
    // A header still in the queue is refused by Windows and stays prepared, so wait for its done
    // flag or reset first.
    waveOutUnprepareHeader(to_device(device), to_header(header), sizeof(WAVEHDR));
}

void os_wave_close(OsHandle device)
{
    // Windows refuses to close a device with buffers still queued; reset it beforehand.
    waveOutClose(to_device(device));
}

// The decoder's heap is the C runtime's, so the buffer minimp3 allocates is
// released by the free that matches its malloc.
void* os_decoder_malloc(std::size_t size)
{
    return std::malloc(size);
}

void* os_decoder_realloc(void* memory, std::size_t size)
{
    // When this returns null for a nonzero size, the old block is still valid and still owned by
    // the caller.
    return std::realloc(memory, size);
}

void os_decoder_free(void* memory)
{
    std::free(memory);
}
