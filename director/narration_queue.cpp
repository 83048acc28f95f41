/*
 * Starts narration cues on the event channels or holds them in a ring. With QueueNarration off, a
 * cue takes the first idle event channel. With it on, cues go one at a time through event voice 0:
 * play_event_voice writes at tail while that channel is busy or others wait, and
 * drain_narration_queue takes from head once it is idle.
 */
#include "director/narration_queue.h"

#include "director/director_state.h"
#include "lookup/cue_identity.h"
#include "playback/audio_channel.h"
#include "playback/play_file.h"
#include "playback/playback_state.h"
#include "runtime/log.h"
#include "runtime/settings.h"
#include "runtime/text.h"

namespace {

AudioChannel* const kEventVoice0 = &playback.events[0];

std::uint32_t next_index(std::uint32_t index)
{
    return (index + 1) % kNarrationQueueSize;
}

int is_empty_text(const char* text)
{
    return !text || text[0] == '\0';
}

}  // namespace

void empty_narration_queue()
{
    director.narration_queue.count = 0;
    director.narration_queue.tail = 0;
    director.narration_queue.head = 0;
}

int play_event_voice(const char* path, std::int32_t volume, const char* alternate)
{
    NarrationQueue& q = director.narration_queue;
    if (is_playing_anywhere(path)) {
        log_pair("EVENT ALREADY ACTIVE (no echo): ", path);
        return 1;
    }

    if (!settings.QueueNarration) {
        for (AudioChannel& channel : playback.events) {
            if (channel.active) continue;
            // The other format is the dispatch's to try, with a second call.
            if (!play_file(&channel, path, 0, volume, -1)) return 0;
            log_pair("OBJECTIVE ONE SHOT: ", path);
            return 1;
        }
        log_pair("EVENT VOICES BUSY (8): ", path);
        return 0;
    }

    if (q.count > 0) {
        // Looks for the cue before testing for a full ring, so one that already waits returns 1
        // even at 24 entries. Positions wrap: head 22 and i 3 give 25 mod 24 = 1.
        for (std::int32_t i = 0; i < q.count; ++i)
            if (same_cue(q.paths[(q.head + static_cast<std::uint32_t>(i)) % kNarrationQueueSize], path)) return 1;
        // In a full ring tail equals head, so another write would overwrite the oldest entry.
        if (q.count == kNarrationQueueSize) {
            log_line("EVENT QUEUE FULL (24), new cue not accepted");
            return 0;
        }
    } else if (!kEventVoice0->active) {
        // Nothing waits and the channel is idle, so the cue starts now; if both formats fail it is
        // not queued, and the 0 lets the caller try again.
        if (play_file(kEventVoice0, path, 0, volume, -1)) return 1;
        if (is_empty_text(alternate)) return 0;
        return play_file(kEventVoice0, alternate, 0, volume, -1) ? 1 : 0;
    }

    // Waiting entries go first: a new cue never overtakes them.
    copy_text(q.paths[q.tail], kQueuedPathCapacity, path);
    copy_text(q.alt_paths[q.tail], kQueuedPathCapacity, alternate);
    q.tail = next_index(q.tail);
    q.count += 1;
    log_pair("OBJECTIVE QUEUED (avoid dialogue echo): ", path);
    return 1;
}

void drain_narration_queue()
{
    NarrationQueue& q = director.narration_queue;
    if (!settings.QueueNarration || q.count <= 0 || kEventVoice0->active) return;
    while (q.count > 0) {
        char primary[kQueuedPathCapacity];
        char alternate[kQueuedPathCapacity];
        copy_text(primary, sizeof primary, q.paths[q.head]);
        copy_text(alternate, sizeof alternate, q.alt_paths[q.head]);
        // The entry leaves the ring before it is tried, so a cue that fails is not tried again
        // from here and the loop must end.
        q.head = next_index(q.head);
        q.count -= 1;

        // A cue that meanwhile sounds elsewhere is dropped without a word.
        if (is_playing_anywhere(primary)) continue;

        // The volume given to play_event_voice is not kept in the ring; a queued cue plays at the
        // Voice setting in force now.
        if (play_file(kEventVoice0, primary, 0, settings.Voice, -1) ||
            (alternate[0] != '\0' && play_file(kEventVoice0, alternate, 0, settings.Voice, -1))) {
            log_pair("OBJECTIVE QUEUE PLAY: ", primary);
            return;  // at most one queued cue starts per pass
        }
        log_pair("OBJECTIVE QUEUE FAILED, next: ", primary);
    }
}
