// Narration one-shots: never echo a line that is already playing and, with
// QueueNarration on, never talk over one another.
#pragma once

#include <cstdint>

#include "director/director_state.h"

// Forgets every waiting entry; the text buffers keep what they hold.
void empty_narration_queue();

// Plays a narration cue, or queues it. 1 when the cue plays, was already
// playing, is already waiting, or has been queued; 0 when it was neither
// started nor queued. alternate is the other format's path, or empty.
int play_event_voice(const char* path, std::int32_t volume, const char* alternate);

// Once per pass, after the channels are polled: starts the oldest playable
// waiting cue when event voice 0 is idle.
void drain_narration_queue();
