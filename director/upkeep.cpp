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

namespace {

// The run of eleven channels that the upkeep and stop-all walk in this order.
AudioChannel* const kCueChannels[] = {
    &playback.voice,     &playback.sfx,       &playback.ambience,  &playback.events[0],
    &playback.events[1], &playback.events[2], &playback.events[3], &playback.events[4],
    &playback.events[5], &playback.events[6], &playback.events[7],
};

}  // namespace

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
    for (AudioChannel* channel : kCueChannels) poll_channel(channel);
    drain_narration_queue();
    poll_channel(&playback.preview);
    if (director.preview_on == 1 && !playback.preview.active) director.preview_on = 0;
}

void stop_all_audio()
{
    director.music_fade.active = 0;
    director.music_fade.mode = kFadeNone;
    stop_channel(&playback.music[0]);
    stop_channel(&playback.music[1]);
    director.current_music = -1;
    for (AudioChannel* channel : kCueChannels) stop_channel(channel);
    empty_narration_queue();
    stop_channel(&playback.preview);
    director.preview_on = 0;
    reset_music_duck();
}
