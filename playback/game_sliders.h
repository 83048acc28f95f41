// The game's own volume sliders (0..64) as a gain on every volume the MCI
// channels are sent: the radio slider for the music pair and the F10 preview,
// the effects slider for the voice, effects, ambience and event voices. A
// channel keeps the volume it was asked for; what it is sent is that volume
// times the mission's mix gain for its kind of cue (playback.mix_gains,
// mix_gain.h) / 1000, times its slider (playback.sliders) / 64, each
// truncated, so at 64 and a gain of 1000 (and while the game is not followed)
// it is sent exactly as asked. Sounds on waveOut follow both from their next
// buffer on (wave_stream.h), so they are not sent anything here.
#pragma once

#include <cstdint>

#include "playback/audio_channel.h"
#include "playback/playback_state.h"

// The volume (0..1000) that a channel is sent for `volume`.
std::int32_t slider_volume(const AudioChannel* channel, std::int32_t volume);

// The same with the sliders standing at `sliders`.
std::int32_t slider_volume_at(const AudioChannel* channel, std::int32_t volume, const GameSliders& sliders);

// The same with the sliders and the mix gains standing at these.
std::int32_t sent_volume(const AudioChannel* channel, std::int32_t volume, const GameSliders& sliders,
                         const MixGains& gains);

// The slider (0..64) that the channel follows.
std::int32_t channel_slider(const AudioChannel* channel);

// The mix gain (0..1000) of the channel's kind of cue among `gains`: the
// music pair's, the voices' (voice channel and event voices), the effect's,
// the ambience's; the F10 preview always plays at 1000.
std::int32_t channel_mix_gain(const AudioChannel* channel, const MixGains& gains);
