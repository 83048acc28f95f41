// Stopping one channel, whatever route it plays on.
#pragma once

#include "playback/audio_channel.h"

// Stops whatever the channel plays, releases everything it owns and makes it
// idle. Safe on an idle channel.
void stop_channel(AudioChannel* channel);
