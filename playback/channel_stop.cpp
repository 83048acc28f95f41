#include "playback/channel_stop.h"

#include "playback/wave_stream.h"
#include "runtime/text.h"

void stop_channel(AudioChannel* channel)
{
    if (channel->waveout != kNoHandle) {
        // Whatever `active` says: a half-finished start may have left a device.
        os_wave_reset(channel->waveout);
        unprepare_wave_stream(channel);
        os_wave_close(channel->waveout);
        channel->waveout = kNoHandle;
    } else if (channel->active == 1) {
        char command[120];
        copy_text(command, sizeof command, "stop ");
        append_text(command, sizeof command, channel->alias);
        os_mci_send(command, nullptr, 0);
        copy_text(command, sizeof command, "close ");
        append_text(command, sizeof command, channel->alias);
        os_mci_send(command, nullptr, 0);
    }
    // What a waveOut start holds, also when it gave up before the device.
    if (channel->source.file != kNoHandle) os_file_close(channel->source.file);
    if (channel->source.mp3) os_decoder_free(channel->source.mp3);
    if (channel->ring) os_release(channel->ring);
    if (channel->file_buffer) os_release(channel->file_buffer);
    channel->ring = nullptr;
    channel->file_buffer = nullptr;
    channel->source = WaveSource{};
    channel->active = 0;
    channel->loop = 0;
    channel->volume = 0;
    channel->fixed_volume = 0;
    channel->paused = 0;
    channel->path[0] = '\0';
    // headers stay as they are: the next waveOut start clears them.
}
