#include "lookup/stage_lookups.h"

#include "lookup/lookup_cache.h"
#include "lookup/lookup_state.h"
#include "runtime/settings.h"
#include "runtime/text.h"

namespace {

// Every name a stage is looked up by: each stage cue as an MP3 and as a WAV,
// then the control markers.
constexpr const char* kStageNames[] = {
    "_.mp3",      "_.wav",    "_loop.mp3", "_loop.wav",   ".mp3",      ".wav",          "_voice.mp3",
    "_voice.wav", "_sfx.mp3", "_sfx.wav",  "_amb.mp3",    "_amb.wav",  "_amb_loop.mp3", "_amb_loop.wav",
    "_stopall",   "_stop",    "_fadeout",  "_voice_stop", "_sfx_stop", "_amb_stop",
};
constexpr unsigned kStageNameCount = sizeof kStageNames / sizeof kStageNames[0];
static_assert(kStageNameCount <= kWalkMaxNames, "one walk answers every name of a stage");

int name_index(const char* name)
{
    for (unsigned i = 0; i < kStageNameCount; ++i)
        if (text_equal(kStageNames[i], name)) return static_cast<int>(i);
    return -1;
}

std::uint32_t life_of(const WalkAnswer& answer)
{
    return answer.found ? kLookupFoundLifeMs : static_cast<std::uint32_t>(settings.RetryIntervalMs);
}

// The walk under this code, made now when there is none; null when every
// slot holds another code.
CodeWalk* walk_for(const char* code, std::uint32_t now)
{
    CodeWalk* slot = nullptr;
    for (CodeWalk& walk : lookup.stage.codes) {
        if (walk.walked && text_equal(walk.code, code)) return &walk;
        if (!walk.walked && !slot) slot = &walk;
    }
    if (!slot) return nullptr;
    copy_text(slot->code, sizeof slot->code, code);
    // A code that does not fit the slot is walked under the slot's text,
    // which would be another code: leave it to the plain search.
    if (!text_equal(slot->code, code)) return nullptr;
    walk_code_folders(lookup.stage.stage, code, kStageNames, kStageNameCount, slot->answers);
    slot->tick = now;
    slot->walked = 1;
    return slot;
}

// Closed, with nothing walked. The answers stay: nothing reads them unwalked.
void close_stage_lookups()
{
    lookup.stage.open = 0;
    lookup.stage.stage = 0;
    for (CodeWalk& walk : lookup.stage.codes) {
        walk.walked = 0;
        walk.code[0] = '\0';
        walk.tick = 0;
    }
}

}  // namespace

void begin_stage_lookups(std::int32_t stage)
{
    close_stage_lookups();
    lookup.stage.open = 1;
    lookup.stage.stage = stage;
}

void end_stage_lookups()
{
    close_stage_lookups();
}

int stage_lookups_answer(std::int32_t stage, const char* code, const char* name, std::uint32_t now, WalkAnswer* answer)
{
    if (!lookup.stage.open || stage != lookup.stage.stage) return 0;
    const int index = name_index(name);
    if (index < 0) return 0;
    CodeWalk* walk = walk_for(code, now);
    if (!walk) return 0;
    const WalkAnswer* known = &walk->answers[index];
    // Unsigned difference: a wrap of the tick count does no harm.
    if (now - walk->tick >= life_of(*known)) {
        // A dispatch that took this long sees the disk as it is now.
        walk->walked = 0;
        walk = walk_for(code, now);
        if (!walk) return 0;
        known = &walk->answers[index];
    }
    answer->found = known->found;
    copy_text(answer->path, kTrackPathCapacity, known->path);
    return 1;
}
