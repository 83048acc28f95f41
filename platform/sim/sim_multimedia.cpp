// Placeholder sound card: every request is refused until the MCI interpreter
// and the waveOut devices land.
#include "platform/platform.h"
#include "platform/sim/sim_multimedia.h"

#include <cstring>

void sim_multimedia_reset()
{
}

void sim_multimedia_advance()
{
}

std::uint32_t os_mci_send(const char* command, char* reply, std::uint32_t reply_capacity)
{
    (void)command;
    if (reply && reply_capacity) reply[0] = '\0';
    return 263;  // MCIERR_INVALID_DEVICE_NAME
}

void os_mci_error_text(std::uint32_t code, char* buffer, std::uint32_t capacity)
{
    (void)code;
    if (capacity) {
        std::strncpy(buffer, "The specified device is not open or is not recognized by MCI.", capacity - 1);
        buffer[capacity - 1] = '\0';
    }
}

std::uint32_t os_wave_open(OsHandle* device, const OsWaveFormat* format)
{
    (void)format;
    *device = kNoHandle;
    return 2;  // MMSYSERR_BADDEVICEID
}

std::uint32_t os_wave_prepare(OsHandle device, OsWaveHeader* header)
{
    (void)device;
    (void)header;
    return 5;
}

std::uint32_t os_wave_write(OsHandle device, OsWaveHeader* header)
{
    (void)device;
    (void)header;
    return 5;
}

void os_wave_reset(OsHandle device)
{
    (void)device;
}

void os_wave_unprepare(OsHandle device, OsWaveHeader* header)
{
    (void)device;
    (void)header;
}

void os_wave_close(OsHandle device)
{
    (void)device;
}
