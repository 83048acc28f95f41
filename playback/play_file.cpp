#include "playback/play_file.h"

#include "playback/channel_stop.h"
#include "playback/mci_player.h"
#include "playback/mp3_player.h"
#include "playback/playback_state.h"
#include "playback/wav_player.h"
#include "runtime/log.h"
#include "runtime/runtime_state.h"
#include "runtime/text.h"

int play_file(AudioChannel* channel, const char* path, std::int32_t loop, std::int32_t volume,
              std::int32_t start_volume)
{
    const int wav = ends_with_wav(path);
    stop_channel(channel);

    if (wav && play_wav_waveout(channel, path, loop, volume)) return 1;

    // A mission may ask for its MP3 loops without MCI's gap at every pass.
    const int seamless = !wav && loop && runtime.mix.in_effect.SeamlessMp3Loops;
    if (seamless) {
        if (play_mp3_seamless(channel, path, volume, start_volume)) return 1;
        log_line("MP3: seamless loop not decoded; trying MCI");
    }

    char command[kAliasCommandCapacity];
    if (!mci_open_channel(channel, path, wav)) {
        // Frees an alias that a failed open may have left half-open.
        build_alias_command(command, "close ", channel->alias, "");
        os_mci_send(command, nullptr, 0);
        // The decoder has had its turn when the loop was to be seamless.
        if (!wav && !seamless && play_mp3_from_ram(channel, path, loop, volume)) return 1;
        log_pair("OPEN FAILURE: ", path);
        return 0;
    }

    channel->active = 1;
    channel->loop = loop;
    channel->fixed_volume = wav ? 1 : 0;
    copy_text(channel->path, kPathCapacity, path);
    channel->volume = volume;

    if (!wav) {
        if (playback.mci_volume_unsupported == 0)
            set_channel_volume(channel, start_volume >= 0 ? start_volume : volume);
    } else if (volume != 1000) {
        set_channel_volume(channel, volume);  // fixed volume: only the one-time warning
    }

    build_alias_command(command, "play ", channel->alias, " from 0");
    if (!mci_command(command, "PLAY")) {
        stop_channel(channel);
        return 0;
    }
    log_pair(loop ? "PLAY LOOP: " : "PLAY ONCE: ", path);
    return 1;
}
