// Interim upkeep until the cue director lands: every channel is polled each
// pass, and stop-all stops all fourteen and ends the preview. The music fade,
// the music pair's own MCI check and the narration queue come with the
// director.
#include "director/upkeep.h"

#include "playback/audio_channel.h"
#include "playback/mci_player.h"
#include "tracking/hotkeys.h"

void audio_upkeep()
{
    poll_channel(&MusicChannels[0]);
    poll_channel(&MusicChannels[1]);
    poll_channel(&VoiceChannel);
    poll_channel(&SfxChannel);
    poll_channel(&AmbienceChannel);
    for (AudioChannel& channel : EventChannels) poll_channel(&channel);
    poll_channel(&PreviewChannel);
}

void stop_all_audio()
{
    stop_channel(&MusicChannels[0]);
    stop_channel(&MusicChannels[1]);
    stop_channel(&VoiceChannel);
    stop_channel(&SfxChannel);
    stop_channel(&AmbienceChannel);
    for (AudioChannel& channel : EventChannels) stop_channel(&channel);
    stop_channel(&PreviewChannel);
    preview_on = 0;
}
