#include "playback/game_sliders.h"

#include "playback/mci_player.h"

GameSliders game_sliders = {kFullSlider, kFullSlider};

namespace {

int follows_radio(const AudioChannel* channel)
{
    return channel == &MusicChannels[0] || channel == &MusicChannels[1] || channel == &PreviewChannel;
}

std::int32_t scaled(std::int32_t volume, std::int32_t slider)
{
    return volume * slider / kFullSlider;
}

}  // namespace

void reset_game_sliders()
{
    game_sliders = GameSliders{kFullSlider, kFullSlider};
}

std::int32_t channel_slider(const AudioChannel* channel)
{
    return follows_radio(channel) ? game_sliders.radio : game_sliders.sfx;
}

std::int32_t slider_volume(const AudioChannel* channel, std::int32_t volume)
{
    return scaled(volume, channel_slider(channel));
}

void follow_game_sliders(std::int32_t radio, std::int32_t sfx)
{
    const GameSliders before = game_sliders;
    if (before.radio == radio && before.sfx == sfx) return;
    game_sliders = GameSliders{radio, sfx};
    for (AudioChannel* channel : AllChannels) {
        if (!channel->active || channel->waveout != kNoHandle || channel->fixed_volume) continue;
        const int radio_channel = follows_radio(channel);
        const std::int32_t was = scaled(channel->volume, radio_channel ? before.radio : before.sfx);
        const std::int32_t now = scaled(channel->volume, radio_channel ? radio : sfx);
        if (was != now) set_channel_volume(channel, channel->volume);
    }
}
