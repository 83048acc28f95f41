// The mission's mix carried to the channels every pass, with the music
// ducked under voices: while a voice line or a narration cue sounds, the
// music goes down to the mission's MusicUnderVoice share, and after the last
// one ends it comes back up, each move taking DuckFadeMs for the whole way
// (less for part of it), stepped on the pass as fades are. The duck
// multiplies with every other level of the music (a fade, a crossfade, the
// radio slider), so a crossfade under a voice line stays a crossfade at the
// ducked level. Its clock is the plugin's: it holds while the game is paused.
// Music whose volume cannot move (a WAV on MCI's waveaudio) is not ducked.
#pragma once

// Once per pass, before the music fade steps: moves the duck and hands the
// gains of the mix in effect to the channels (nothing is sent when they do
// not change, so a mission without a mix costs nothing).
void update_music_duck();

// Back to no duck at once (stop-all: nothing sounds).
void reset_music_duck();
