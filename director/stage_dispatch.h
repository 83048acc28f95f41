// Turns one stage number into the starts and stops that its cue files name.
#pragma once

#include <cstdint>

#include "playback/audio_channel.h"

// What one attempt for a stage came to.
enum class StageOutcome : std::int32_t {
    no_file = 0,      // not one cue file or marker of the stage exists yet
    not_started = 1,  // files exist, but nothing started and no marker acted
    served = 2,       // a cue plays (started now or already) or a marker acted
};

// One attempt for the stage, its files looked up under code (the tracker's
// settled code): probes for any cue file, then acts on every file found in a
// fixed order. attempt counts the attempts the stage had before this one; it
// only chooses the lines: "TRACK NOT YET FOUND: queued bounded retry" on a
// first attempt that finds nothing, "RECOVERED: late mission track started"
// when a later one serves.
StageOutcome dispatch_stage(std::int32_t stage, const char* code, std::int32_t attempt);

// Starts one stage cue on its channel, trying the other format when the
// preferred one fails. 1 when the cue plays afterwards (started now, already
// on this channel, or already playing elsewhere); 0 when no file exists or no
// format started. label prefixes the success line.
int play_stage_cue(AudioChannel* channel, std::int32_t stage, const char* code, const char* suffix, std::int32_t volume,
                   std::int32_t loop, const char* label);
