#include "lookup/stage_lookups.h"

#include "lookup/cue_vocabulary.h"
#include "lookup/lookup_cache.h"
#include "lookup/lookup_state.h"
#include "lookup/mission_folder.h"
#include "runtime/settings.h"
#include "runtime/text.h"

namespace {

// Every name a stage is looked up by, in the cue vocabulary's order: each
// sound cue as an MP3 and as a WAV, then the control markers.
constexpr unsigned kStageNameCount = 2 * (kCueVocabularySize - kCueMarkerCount) + kCueMarkerCount;
static_assert(kStageNameCount <= kWalkMaxNames, "one walk answers every name of a stage");
constexpr const char* kSoundExtensions[] = {".mp3", ".wav"};
constexpr unsigned kStageNameCapacity = 24;

constexpr unsigned longest_suffix()
{
    unsigned longest = 0;
    for (const CueName& cue : kCueVocabulary) {
        unsigned length = 0;
        while (cue.suffix[length] != '\0') ++length;
        if (length > longest) longest = length;
    }
    return longest;
}
static_assert(longest_suffix() + 4 < kStageNameCapacity, "every name a stage is looked up by fits its buffer");

struct StageNames {
    char text[kStageNameCount][kStageNameCapacity];
    const char* list[kStageNameCount];
};

void spell_stage_names(StageNames* names)
{
    unsigned n = 0;
    for (const CueName& cue : kCueVocabulary) {
        if (cue.marker) {
            copy_text(names->text[n++], kStageNameCapacity, cue.suffix);
            continue;
        }
        for (const char* extension : kSoundExtensions) {
            copy_text(names->text[n], kStageNameCapacity, cue.suffix);
            append_text(names->text[n++], kStageNameCapacity, extension);
        }
    }
    for (unsigned i = 0; i < kStageNameCount; ++i) names->list[i] = names->text[i];
}

// 1 when name is prefix followed by tail.
int is_joined(const char* name, const char* prefix, const char* tail)
{
    const std::uint32_t length = text_length(prefix);
    for (std::uint32_t i = 0; i < length; ++i)
        if (name[i] != prefix[i]) return 0;
    return text_equal(name + length, tail);
}

// The name's place among the stage's names; -1 when a stage is not looked
// up by it.
int name_index(const char* name)
{
    int index = 0;
    for (const CueName& cue : kCueVocabulary) {
        if (cue.marker) {
            if (text_equal(cue.suffix, name)) return index;
            ++index;
            continue;
        }
        for (const char* extension : kSoundExtensions) {
            if (is_joined(name, cue.suffix, extension)) return index;
            ++index;
        }
    }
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
    StageNames names;
    spell_stage_names(&names);
    FolderSeen seen;
    walk_code_folders(lookup.stage.stage, code, names.list, kStageNameCount, slot->answers, &seen);
    note_code_folders(code, seen, now);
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
