// Today's track search as it stood before the lookups walked each tree once:
// name by name, prefix by prefix, each a walk of its own, behind the lookup
// cache. Kept word for word as the oracle that the walking search must
// agree with, answer for answer and trace for trace.
#include "literal_search.h"

#include "lookup/lookup_cache.h"
#include "lookup/track_search.h"
#include "platform/platform.h"
#include "runtime/process_paths.h"
#include "runtime/runtime_state.h"
#include "runtime/settings.h"
#include "runtime/text.h"
#include "tracking/game_state.h"

namespace literal {

namespace {

// Relative to module_dir, in search order; module_dir itself is never searched.
constexpr const char* kSoundRoots[] = {
    "userfiles\\SD\\", "GTA San Andreas User Files\\SD\\", "SD\\", "userfiles\\GTA San Andreas User Files\\SD\\",
    "CLEO\\SD\\",
};

// Tried in this order in every root; the unprefixed name comes last.
constexpr const char* kPrefixes[] = {"ST73_", "STD_", "STD", ""};

constexpr unsigned kCueNameCapacity = 80;  // suffix plus extension
constexpr unsigned kStageTextCapacity = 16;
constexpr unsigned kPlainCandidateCapacity = 80;
constexpr unsigned kPrefixedCandidateCapacity = 100;

int is_letter_or_digit(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

}  // namespace

// Searches every root and candidate under one code, without the cache.
int search_code_folders(std::int32_t stage, const char* code, const char* name, char* out)
{
    char stage_text[kStageTextCapacity] = "";
    append_decimal(stage_text, kStageTextCapacity, stage);

    char plain[kPlainCandidateCapacity];
    copy_text(plain, kPlainCandidateCapacity, stage_text);
    append_text(plain, kPlainCandidateCapacity, name);

    char candidates[4][kPrefixedCandidateCapacity];
    for (unsigned i = 0; i < 4; ++i) {
        copy_text(candidates[i], kPrefixedCandidateCapacity, kPrefixes[i]);
        append_text(candidates[i], kPrefixedCandidateCapacity, plain);
    }

    char folder[kTrackPathCapacity];
    for (const char* root : kSoundRoots) {
        copy_text(folder, kTrackPathCapacity, runtime.paths.module_dir);
        append_text(folder, kTrackPathCapacity, root);
        append_text(folder, kTrackPathCapacity, code);
        append_text(folder, kTrackPathCapacity, "\\");
        for (const char* candidate : candidates) {
            if (find_file_in_tree(folder, candidate, out, kTrackSearchDepth)) return 1;
        }
    }
    return 0;
}

int is_valid_code(const char* code)
{
    if (!code) return 0;
    for (int i = 0; i < 5; ++i)
        if (!is_letter_or_digit(code[i])) return 0;
    return code[5] == '\0' ? 1 : 0;
}

int find_file_in_tree(const char* folder, const char* name, char* out, int depth)
{
    char path[kTrackPathCapacity];
    copy_text(path, kTrackPathCapacity, folder);
    append_text(path, kTrackPathCapacity, name);
    const std::uint32_t attributes = os_file_attributes(path);
    // A directory bearing the name is no match; it is entered below like any other.
    if (attributes != kOsInvalidAttributes && (attributes & kOsAttributeDirectory) == 0) {
        copy_text(out, kTrackPathCapacity, path);
        return 1;
    }
    if (depth <= 0) return 0;

    char pattern[kTrackPathCapacity];
    copy_text(pattern, kTrackPathCapacity, folder);
    append_text(pattern, kTrackPathCapacity, "*");
    OsDirEntry entry;
    const OsHandle find = os_find_first(pattern, &entry);
    if (find == kNoHandle) return 0;

    const std::uint32_t name_length = text_length(name);
    char sub[kTrackPathCapacity];
    do {
        if ((entry.attributes & kOsAttributeDirectory) == 0) continue;
        // Skips "." and ".." and every hidden-by-convention folder.
        if (entry.name[0] == '.') continue;
        copy_text(sub, kTrackPathCapacity, folder);
        append_text(sub, kTrackPathCapacity, entry.name);
        append_text(sub, kTrackPathCapacity, "\\");
        // The file's whole path must fit its buffer, or a cut path could
        // name some other file.
        if (text_length(sub) + name_length >= kTrackPathCapacity - 1) continue;
        if (find_file_in_tree(sub, name, out, depth - 1)) {
            os_find_close(find);
            return 1;
        }
    } while (os_find_next(find, &entry));
    os_find_close(find);
    return 0;
}

int find_track_for_code(std::int32_t stage, const char* code, const char* name, char* out)
{
    const std::uint32_t now = os_tick_count();
    if (const LookupCacheEntry* known = lookup_cache_find(stage, code, name, now)) {
        if (known->found) copy_text(out, kTrackPathCapacity, known->path);
        return known->found;
    }
    char path[kTrackPathCapacity];
    const int found = search_code_folders(stage, code, name, path);
    lookup_cache_store(stage, code, name, path, found, now);
    if (found) copy_text(out, kTrackPathCapacity, path);
    return found;
}

int find_track(std::int32_t stage, const char* name, const char* settled_code, char* out)
{
    char live[8];
    const char* code = nullptr;
    // Exactly "AUTO": "auto" is neither this nor a valid code.
    if (text_equal(settings.Code, "AUTO")) {
        // The settled code wins; the game is read only while none has settled.
        if (is_valid_code(settled_code)) {
            code = settled_code;
        } else if (read_mission_code(live)) {
            code = live;
        } else if (is_valid_code(settings.FallbackCode)) {
            code = settings.FallbackCode;
        } else {
            return 0;
        }
    } else if (is_valid_code(settings.Code)) {
        code = settings.Code;
    } else {
        return 0;
    }

    if (find_track_for_code(stage, code, name, out)) return 1;
    // Byte for byte: a FallbackCode that differs only in case is searched too.
    if (is_valid_code(settings.FallbackCode) && !text_equal(settings.FallbackCode, code))
        return find_track_for_code(stage, settings.FallbackCode, name, out);
    return 0;
}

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

    if (secondary) secondary[0] = '\0';
    if (!mp3_found && !wav_found) return 0;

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

}  // namespace literal
