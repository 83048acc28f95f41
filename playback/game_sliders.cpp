#include "playback/game_sliders.h"
#include "playback/playback_state.h"

namespace {

int follows_radio(const AudioChannel* channel)
{
    return channel == &playback.music[0] || channel == &playback.music[1] || channel == &playback.preview;
}

std::int32_t scaled(std::int32_t volume, std::int32_t slider)
{
    return volume * slider / kFullSlider;
}

}  // namespace

std::int32_t channel_slider(const AudioChannel* channel)
{
    return follows_radio(channel) ? playback.sliders.radio : playback.sliders.sfx;
}

std::int32_t slider_volume(const AudioChannel* channel, std::int32_t volume)
{
    return scaled(volume, channel_slider(channel));
}

std::int32_t slider_volume_at(const AudioChannel* channel, std::int32_t volume, const GameSliders& sliders)
{
    return scaled(volume, follows_radio(channel) ? sliders.radio : sliders.sfx);
}
