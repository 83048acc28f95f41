// Turns one stage number into the starts and stops that its cue files name.
#pragma once

#include <cstdint>

#include "playback/audio_channel.h"

// One attempt for the stage: probes for any cue file, then acts on every file
// found in a fixed order. The outcome is left in stage_retry and the log.
void dispatch_stage(std::int32_t stage, std::uint32_t now);

// Starts one stage cue on its channel, trying the other format when the
// preferred one fails. 1 when the cue plays afterwards (started now, already
// on this channel, or already playing elsewhere); 0 when no file exists or no
// format started. label prefixes the success line.
int play_stage_cue(AudioChannel* channel, std::int32_t stage, const char* suffix, std::int32_t volume,
                   std::int32_t loop, const char* label);
