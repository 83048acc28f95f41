/*
 * Turns the volume asked for into the volume sent, in two truncating integer steps: mix gain
 * first, then slider. The volume functions all end in sent_volume and differ in whether sliders
 * and gains come from playback or from the caller, which lets a caller compare the sent volume
 * before and after a change.
 */
#include "playback/game_sliders.h"
#include "playback/playback_state.h"

namespace {

constexpr std::int32_t kFullGain = 1000;

// Channels are recognised by address, so the pointer must be to the record inside playback; a copy
// would follow the effects slider.
int follows_radio(const AudioChannel* channel)
{
    return channel == &playback.music[0] || channel == &playback.music[1] || channel == &playback.preview;
}

std::int32_t scaled(std::int32_t volume, std::int32_t slider)
{
    return volume * slider / kFullSlider;
}

std::int32_t mixed(std::int32_t volume, std::int32_t gain)
{
    return gain == kFullGain ? volume : volume * gain / kFullGain;
}

}  // namespace

std::int32_t channel_slider(const AudioChannel* channel)
{
    return follows_radio(channel) ? playback.sliders.radio : playback.sliders.sfx;
}

std::int32_t channel_mix_gain(const AudioChannel* channel, const MixGains& gains)
{
    if (channel == &playback.music[0] || channel == &playback.music[1]) return gains.music;
    if (channel == &playback.sfx) return gains.sfx;
    if (channel == &playback.ambience) return gains.ambience;
    if (channel == &playback.preview) return kFullGain;
    // The voice channel and the event voices end up here.
    return gains.voice;
}

std::int32_t sent_volume(const AudioChannel* channel, std::int32_t volume, const GameSliders& sliders,
                         const MixGains& gains)
{
    // Volume 999 at gain 500 and slider 33 becomes 499, then 499 * 33 / 64 = 257.
    return scaled(mixed(volume, channel_mix_gain(channel, gains)),
                  follows_radio(channel) ? sliders.radio : sliders.sfx);
}

std::int32_t slider_volume(const AudioChannel* channel, std::int32_t volume)
{
    return sent_volume(channel, volume, playback.sliders, playback.mix_gains);
}

std::int32_t slider_volume_at(const AudioChannel* channel, std::int32_t volume, const GameSliders& sliders)
{
    return sent_volume(channel, volume, sliders, playback.mix_gains);
}
