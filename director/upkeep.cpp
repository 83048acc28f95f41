/*
 * Keeps sound going by polling, and silences it in one call. Each pass of audio_upkeep handles the
 * music first, then the cue channels, then the narration queue and the preview, so a channel that
 * ends in this pass is noticed before the queue is drained. Both share the playback and director
 * records, whose flags the later steps read.
 */
#include "director/upkeep.h"

#include "director/director_state.h"
#include "director/music_duck.h"
#include "director/music_pair.h"
#include "director/narration_queue.h"
#include "director/preview_hotkey.h"
#include "platform/platform.h"
#include "playback/audio_channel.h"
#include "playback/channel_stop.h"
#include "playback/mci_player.h"
#include "playback/playback_state.h"
#include "runtime/text.h"

void upkeep_music_channels()
{
    for (AudioChannel& channel : playback.music) {
        if (!channel.active) continue;
        if (channel.waveout != kNoHandle) {
            poll_channel(&channel);
            continue;
        }
        char command[kAliasCommandCapacity];
        char reply[80] = {};
        build_alias_command(command, "status ", channel.alias, " mode");
        if (os_mci_send(command, reply, sizeof reply) != 0) continue;
        if (!text_equal(reply, "stopped") || !channel.loop) continue;
        // A finished MCI track stands at its end and play resumes from the current position, so it
        // must be rewound first.
        build_alias_command(command, "seek ", channel.alias, " to start");
        os_mci_send(command, nullptr, 0);
        build_alias_command(command, "play ", channel.alias, "");
        if (!mci_command(command, "MUSIC LOOP")) stop_channel(&channel);
    }
}

void audio_upkeep()
{
    update_music_duck();
    if (director.music_fade.active == 1) update_music_fade();
    upkeep_music_channels();
    for (int i = 0; i < kChannelCount; ++i)
        if (is_cue_channel(kChannels[i])) poll_channel(AllChannels[i]);
    drain_narration_queue();
    poll_channel(&playback.preview);
    // Runs after the poll, so a preview that just ended clears its flag in the same pass.
    if (director.preview_on == 1 && !playback.preview.active) director.preview_on = 0;
}

void stop_all_audio()
{
    director.music_fade.active = 0;
    director.music_fade.mode = kFadeNone;
    stop_channel(&playback.music[0]);
    stop_channel(&playback.music[1]);
    director.current_music = -1;
    for (int i = 0; i < kChannelCount; ++i)
        if (is_cue_channel(kChannels[i])) stop_channel(AllChannels[i]);
    // Lines still waiting would otherwise start at the next drain.
    empty_narration_queue();
    stop_channel(&playback.preview);
    director.preview_on = 0;
    reset_music_duck();
}
