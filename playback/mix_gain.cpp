/*
 * Puts a new set of mix gains in force, resending a volume only where the truncated result
 * differs, and reports whether a voice or event channel is in use.
 */
#include "playback/mix_gain.h"

#include "playback/game_sliders.h"
#include "playback/mci_player.h"

namespace {

int same_gains(const MixGains& a, const MixGains& b)
{
    return a.music == b.music && a.voice == b.voice && a.sfx == b.sfx && a.ambience == b.ambience;
}

}  // namespace

void apply_mix_gains(const MixGains& gains)
{
    // Copied out before the overwrite, because slider_volume in the loop already reads the new
    // gains from playback.
    const MixGains before = playback.mix_gains;
    if (same_gains(before, gains)) return;
    playback.mix_gains = gains;
    for (AudioChannel* channel : AllChannels) {
        if (!channel->active || channel->waveout != kNoHandle || channel->fixed_volume) continue;
        if (sent_volume(channel, channel->volume, playback.sliders, before) != slider_volume(channel, channel->volume))
            set_channel_volume(channel, channel->volume);
    }
}

int voice_sounding()
{
    if (playback.voice.active) return 1;
    for (const AudioChannel& channel : playback.events)
        if (channel.active) return 1;
    return 0;
}
