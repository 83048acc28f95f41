// The per-pass look at every channel, and the one operation that silences
// everything. Nothing calls back when a sound ends: every channel is looked at
// once per pass.
#pragma once

// Once per main-loop pass, in this order: the mission's mix and the music's
// duck, the music fade step, the music channels, the eleven other channels,
// the narration drain, the preview.
void audio_upkeep();

// Step 2 of audio_upkeep: loops the music pair's MCI tracks and polls its
// waveOut ones. An ended MCI track without loop stays active: it is still the
// current music.
void upkeep_music_channels();

// Every channel stopped and released; music, fade, queue, preview and the
// music's duck reset.
// Logs nothing (its callers do).
void stop_all_audio();
