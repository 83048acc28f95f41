// The per-pass look at every channel, and the one operation that silences
// everything.
#pragma once

// Once per main-loop pass: fades, music loops, ended sounds, the narration
// queue and the end of the preview.
void audio_upkeep();

// Every channel stopped and released; music, fade and queue state reset.
void stop_all_audio();
