/*
 * Turns a stage, a cue name and the mission's codes into a file path. Each question goes to the
 * cache, then to the open dispatch's walk, then to a walk of its own, and a fresh answer is
 * cached. The codes are tried in order until one has the file.
 */
#include "lookup/track_search.h"

#include "lookup/code_folder_walk.h"
#include "lookup/lookup_cache.h"
#include "lookup/mission_folder.h"
#include "lookup/stage_lookups.h"
#include "platform/platform.h"
#include "runtime/settings.h"
#include "runtime/text.h"

namespace {

constexpr unsigned kCueNameCapacity = 80;  // suffix plus extension

}  // namespace

int find_track_for_code(std::int32_t stage, const char* code, const char* name, char* out)
{
    const std::uint32_t now = os_tick_count();
    if (const LookupCacheEntry* known = lookup_cache_find(stage, code, name, now)) {
        if (known->found) copy_text(out, kTrackPathCapacity, known->path);
        // A remembered absence ends here too, with 0 and out untouched.
        return known->found;
    }
    // Within a dispatch the stage's walk answers; a lookup of its own walks
    // the code folders for this one name.
    WalkAnswer answer;
    if (!stage_lookups_answer(stage, code, name, now, &answer)) {
        FolderSeen seen;
        walk_code_folders(stage, code, &name, 1, &answer, &seen);
        // Kept so that find_mission_mix_file can answer without another look at the disk.
        note_code_folders(code, seen, now);
    }
    // Absent answers are stored as well, or every retry would walk the folders again.
    lookup_cache_store(stage, code, name, answer.path, answer.found, now);
    if (answer.found) copy_text(out, kTrackPathCapacity, answer.path);
    return answer.found;
}

int find_track(std::int32_t stage, const char* name, const char* settled_code, char* out)
{
    char codes[2][kCodeCapacity];
    const int count = searched_codes(settled_code, codes[0], codes[1]);
    for (int i = 0; i < count; ++i)
        if (find_track_for_code(stage, codes[i], name, out)) return 1;
    return 0;
}

// Each format runs through the codes on its own, so the mp3 may come from the first code and the
// wav from the second.
int find_stage_track(std::int32_t stage, const char* suffix, const char* settled_code, char* primary, char* secondary)
{
    char mp3[kTrackPathCapacity] = "";
    char wav[kTrackPathCapacity] = "";
    char name[kCueNameCapacity];

    copy_text(name, kCueNameCapacity, suffix);
    append_text(name, kCueNameCapacity, ".mp3");
    const int mp3_found = find_track(stage, name, settled_code, mp3);

    copy_text(name, kCueNameCapacity, suffix);
    append_text(name, kCueNameCapacity, ".wav");
    const int wav_found = find_track(stage, name, settled_code, wav);

    // Emptied before the early return, so no path from an earlier call remains.
    if (secondary) secondary[0] = '\0';
    if (!mp3_found && !wav_found) return 0;

    // PreferWav matters only when both exist: with just an mp3, that is primary whatever the
    // setting, and secondary stays empty.
    if (wav_found && settings.PreferWav) {
        copy_text(primary, kTrackPathCapacity, wav);
        if (mp3_found && secondary) copy_text(secondary, kTrackPathCapacity, mp3);
    } else if (mp3_found) {
        copy_text(primary, kTrackPathCapacity, mp3);
        if (wav_found && secondary) copy_text(secondary, kTrackPathCapacity, wav);
    } else {
        copy_text(primary, kTrackPathCapacity, wav);
    }
    return 1;
}
