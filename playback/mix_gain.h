// The mission's mix carried to the channels: a gain per kind of cue
// (playback.mix_gains) on top of each channel's own volume. An MP3 on MCI is
// sent its volume times the gain (game_sliders.h); a sound on waveOut takes
// the gain into the samples it queues next (wave_stream.h): a decoded MP3
// times its volume, a WAV at its recorded level times the gain. A WAV that
// only MCI's waveaudio plays keeps its level: its volume cannot move.
#pragma once

#include "playback/playback_state.h"

// Takes the gains in force from now on and sends every MCI channel whose
// volume can move, and whose sent volume changes with them, its volume anew.
// Nothing at all when they do not change.
void apply_mix_gains(const MixGains& gains);

// 1 while a voice line or a narration cue sounds (or is held by the game's
// pause): the voice channel or an event voice is active.
int voice_sounding();
