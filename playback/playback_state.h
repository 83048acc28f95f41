// The playback layer's process-wide state in one record: the fourteen
// channels, the game's sliders and the one-shot flags of the routes.
// PlaybackState{} is its value at load: every channel idle with only its
// alias set, both sliders at 64, every mix gain 1000, every flag 0.
#pragma once

#include <array>
#include <cstdint>

#include "playback/audio_channel.h"
#include "playback/channel_table.h"

constexpr std::int32_t kFullSlider = 64;

// The game's own volume sliders (game_sliders.h).
struct GameSliders {
    std::int32_t radio = kFullSlider;  // 0..64
    std::int32_t sfx = kFullSlider;    // 0..64
};

// The mission's mix on the channels (mix_gain.h): per kind of cue, 0..1000,
// a gain on the volume each channel is sent. 1000 changes nothing.
struct MixGains {
    std::int32_t music = 1000;  // the music pair: the mission's share, ducked under voices
    std::int32_t voice = 1000;  // the voice channel and the event voices
    std::int32_t sfx = 1000;
    std::int32_t ambience = 1000;
};

struct PlaybackState {
    AudioChannel music[2] = {{channel_alias(ChannelRole::music, 0)}, {channel_alias(ChannelRole::music, 1)}};
    AudioChannel voice = {channel_alias(ChannelRole::voice)};
    AudioChannel sfx = {channel_alias(ChannelRole::effect)};
    AudioChannel ambience = {channel_alias(ChannelRole::ambience)};
    AudioChannel events[8] = {
        {channel_alias(ChannelRole::event_voice, 0)}, {channel_alias(ChannelRole::event_voice, 1)},
        {channel_alias(ChannelRole::event_voice, 2)}, {channel_alias(ChannelRole::event_voice, 3)},
        {channel_alias(ChannelRole::event_voice, 4)}, {channel_alias(ChannelRole::event_voice, 5)},
        {channel_alias(ChannelRole::event_voice, 6)}, {channel_alias(ChannelRole::event_voice, 7)},
    };
    AudioChannel preview = {channel_alias(ChannelRole::preview)};
    GameSliders sliders;
    MixGains mix_gains;
    // Set by the first refused "setaudio" and never cleared while the process
    // runs: no volume command is sent again, play_file skips its initial
    // volume and the music fades are off.
    std::int32_t mci_volume_unsupported;
    std::int32_t wav_volume_warned;        // one-shot: the WAV volume warning has been logged
    std::int32_t mci_volume_error_logged;  // one-shot: the volume-refusal message has been logged
    std::int32_t pause_failure_logged;     // one-shot: a pause failure has been logged
    std::int32_t resume_failure_logged;    // one-shot: a resume failure has been logged
};

extern PlaybackState playback;

// The record that holds the table's channel `c`.
constexpr AudioChannel* channel_record(const ChannelSpec& c)
{
    switch (c.role) {
    case ChannelRole::music:
        return &playback.music[c.slot];
    case ChannelRole::voice:
        return &playback.voice;
    case ChannelRole::effect:
        return &playback.sfx;
    case ChannelRole::ambience:
        return &playback.ambience;
    case ChannelRole::event_voice:
        return &playback.events[c.slot];
    case ChannelRole::preview:
        return &playback.preview;
    }
    return nullptr;
}

constexpr std::array<AudioChannel*, kChannelCount> all_channel_records()
{
    std::array<AudioChannel*, kChannelCount> records{};
    for (int i = 0; i < kChannelCount; ++i) records[static_cast<std::size_t>(i)] = channel_record(kChannels[i]);
    return records;
}

// All fourteen in the table's order, which is the order stop-all walks them:
// the music pair, the voice, effects, ambience and event voices, the
// preview. AllChannels[i] holds kChannels[i].
inline constexpr std::array<AudioChannel*, kChannelCount> AllChannels = all_channel_records();
