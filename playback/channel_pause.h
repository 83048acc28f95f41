// The game's pause carried to the channels: every sounding channel is held
// where it is (MCI "pause <alias>", waveOutPause) and later goes on from
// there ("resume <alias>", waveOutRestart) with what it had left to play.
// A channel that cannot be held is stopped rather than left sounding over
// the game's menu; one that cannot go on is stopped too, so that it never
// keeps its channel (and event voice 0 the narration queue) waiting for an
// end that would never come. Each kind of failure is logged once.
#pragma once

#include <cstdint>

#include "playback/audio_channel.h"

// Holds the channel's sound where it is, when it sounds: not an idle channel,
// nor one whose sound has played out (the upkeep releases or loops that one
// after the pause). Failure: "PAUSE FAILED, channel stopped: <alias>" the
// first time, and the channel is stopped.
void pause_channel(AudioChannel* channel);

// Lets a held sound go on. Failure: "RESUME FAILED, channel stopped: <alias>"
// the first time, and the channel is stopped.
void resume_channel(AudioChannel* channel);

// pause_channel / resume_channel on all fourteen channels, in stop-all order.
void pause_sounding_channels();
void resume_paused_channels();
