// Track lookup: which file, if any, a mission's author provided for a stage
// and a cue name. Files live under module_dir + a sound root + the mission
// code + up to two subfolders, named [prefix] + stage number + cue name.
// Nothing here writes to the log; callers report what was or was not found.
#pragma once

#include <cstdint>

#include "lookup/code_choice.h"

// Every path these operations build or return fits a buffer of this size.
constexpr unsigned kTrackPathCapacity = 740;

// Subfolder levels below the code folder that the search enters.
constexpr int kTrackSearchDepth = 2;

// The sound roots, relative to module_dir, in search order; module_dir itself
// is never searched.
constexpr unsigned kSoundRootCount = 5;
constexpr const char* kSoundRoots[kSoundRootCount] = {
    "userfiles\\SD\\",
    "GTA San Andreas User Files\\SD\\",
    "SD\\",
    "userfiles\\GTA San Andreas User Files\\SD\\",
    "CLEO\\SD\\",
};

// The prefixes a name may carry, tried in this order in every root; the
// unprefixed name comes last.
constexpr unsigned kNamePrefixCount = 4;
constexpr const char* kNamePrefixes[kNamePrefixCount] = {"ST73_", "STD_", "STD", ""};


// Looks up suffix + ".mp3" and suffix + ".wav" (both, always). Returns 1 with
// the preferred format's path in primary and, when secondary is given, the
// other format's path there if it exists too (else empty). secondary is
// emptied on every call; primary is left untouched when 0 is returned.
// settled_code as for find_track.
int find_stage_track(std::int32_t stage, const char* suffix, const char* settled_code, char* primary,
                     char* secondary);

// name is everything after the stage number (suffix and extension, or a
// marker's bare suffix). Searches the codes searched_codes chooses, in
// order. Returns 1 with the full path in out; 0 with out untouched.
int find_track(std::int32_t stage, const char* name, const char* settled_code, char* out);

// The same for one code, answered from the lookup cache while it can, else
// from the open dispatch's walk (stage_lookups.h), else by one walk of the
// code folders for this name (code_folder_walk.h).
int find_track_for_code(std::int32_t stage, const char* code, const char* name, char* out);

// The search of one tree for one name: folder (ending in a separator) +
// name, then, while depth allows, every subfolder not beginning with a dot,
// depth-first in listing order. Returns 1 with the full path in out; 0 with
// out untouched. The walk falls back to it where its paths would be cut.
int find_file_in_tree(const char* folder, const char* name, char* out, int depth);
