// The playback layer's process-wide state in one record: the fourteen
// channels, the game's sliders and the one-shot flags of the routes.
// PlaybackState{} is its value at load: every channel idle with only its
// alias set, both sliders at 64, every mix gain 1000, every flag 0.
#pragma once

#include <cstdint>

#include "playback/audio_channel.h"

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
    AudioChannel music[2] = {{"kavrimus0"}, {"kavrimus1"}};
    AudioChannel voice = {"kavrivoice"};
    AudioChannel sfx = {"kavrisfx"};
    AudioChannel ambience = {"kavriamb"};
    AudioChannel events[8] = {{"kavriev0"}, {"kavriev1"}, {"kavriev2"}, {"kavriev3"},
                              {"kavriev4"}, {"kavriev5"}, {"kavriev6"}, {"kavriev7"}};
    AudioChannel preview = {"kavritest"};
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

// All fourteen, in the order stop-all walks them: the music pair, the voice,
// effects, ambience and event voices, the preview.
constexpr int kChannelCount = 14;
inline constexpr AudioChannel* AllChannels[kChannelCount] = {
    &playback.music[0],  &playback.music[1],  &playback.voice,     &playback.sfx,       &playback.ambience,
    &playback.events[0], &playback.events[1], &playback.events[2], &playback.events[3], &playback.events[4],
    &playback.events[5], &playback.events[6], &playback.events[7], &playback.preview,
};
