// Narration one-shots: never echo a line that is already playing and, with
// QueueNarration on, never talk over one another.
#pragma once

#include <cstdint>

constexpr int kNarrationQueueSize = 24;
constexpr unsigned kQueuedPathCapacity = 740;

// A ring of waiting cues: entry i of the waiting sequence lives at index
// (head + i) mod 24.
struct NarrationQueue {
    std::int32_t count;  // waiting entries, 0..24
    std::uint32_t tail;  // where the next entry is written
    std::uint32_t head;  // the oldest waiting entry
    char paths[kNarrationQueueSize][kQueuedPathCapacity];
    char alt_paths[kNarrationQueueSize][kQueuedPathCapacity];
};

extern NarrationQueue narration_queue;

void reset_narration_queue();

// Forgets every waiting entry; the text buffers keep what they hold.
void empty_narration_queue();

// Plays a narration cue, or queues it. 1 when the cue plays, was already
// playing, is already waiting, or has been queued; 0 when it was neither
// started nor queued. alternate is the other format's path, or empty.
int play_event_voice(const char* path, std::int32_t volume, const char* alternate);

// Once per pass, after the channels are polled: starts the oldest playable
// waiting cue when event voice 0 is idle.
void drain_narration_queue();
