#include "lookup/mission_folder.h"

#include "lookup/code_choice.h"
#include "lookup/lookup_state.h"
#include "platform/platform.h"
#include "runtime/text.h"

namespace {

// The note of this code made at most kLookupFoundLifeMs before now; null
// when there is none.
const FolderNote* recent_note(const char* code, std::uint32_t now)
{
    for (const FolderNote& note : lookup.folders.notes) {
        if (note.tick == 0 || !text_equal(note.code, code)) continue;
        // Unsigned difference: a wrap of the tick count does no harm.
        return now - note.tick < kLookupFoundLifeMs ? &note : nullptr;
    }
    return nullptr;
}

}  // namespace

void note_code_folders(const char* code, const FolderSeen& seen, std::uint32_t now)
{
    if (!seen.known) return;
    FolderNote* slot = nullptr;
    for (FolderNote& note : lookup.folders.notes)
        if (note.tick != 0 && text_equal(note.code, code)) slot = &note;
    if (!slot) slot = &lookup.folders.notes[lookup.folders.store_count++ % kFolderNotes];
    copy_text(slot->code, sizeof slot->code, code);
    // A tick of 0 would mark the note empty.
    slot->tick = now != 0 ? now : 1;
    slot->seen = seen;
}

int find_mission_mix_file(const char* settled_code, char* out)
{
    char codes[2][kCodeCapacity];
    const int count = searched_codes(settled_code, codes[0], codes[1]);
    const std::uint32_t now = os_tick_count();
    for (int i = 0; i < count; ++i) {
        FolderSeen seen;
        if (const FolderNote* note = recent_note(codes[i], now)) {
            seen = note->seen;
        } else {
            see_code_folders(codes[i], &seen);
            note_code_folders(codes[i], seen, now);
        }
        if (!seen.has_folder) continue;
        if (seen.has_mix) copy_text(out, kTrackPathCapacity, seen.mix_path);
        return seen.has_mix;
    }
    return 0;
}
