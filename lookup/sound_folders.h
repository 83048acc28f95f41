// Where the sounds of a mission are looked for: the sound roots below the
// game's folder, the prefixes a file's name may carry, how deep the search
// goes, and the room every path it builds must fit.
#pragma once

#include <cstdint>

// Every path these operations build or return fits a buffer of this size.
constexpr unsigned kTrackPathCapacity = 740;

// Subfolder levels below the code folder that the search enters.
constexpr int kTrackSearchDepth = 2;

// The sound roots, relative to module_dir, in search order; module_dir itself
// is never searched.
constexpr unsigned kSoundRootCount = 5;
constexpr const char* kSoundRoots[kSoundRootCount] = {
    "userfiles\\SD\\", "GTA San Andreas User Files\\SD\\", "SD\\", "userfiles\\GTA San Andreas User Files\\SD\\",
    "CLEO\\SD\\",
};

// The prefixes a name may carry, tried in this order in every root; the
// unprefixed name comes last.
constexpr unsigned kNamePrefixCount = 4;
constexpr const char* kNamePrefixes[kNamePrefixCount] = {"ST73_", "STD_", "STD", ""};

// The search of one tree for one name: folder (ending in a separator) +
// name, then, while depth allows, every subfolder not beginning with a dot,
// depth-first in listing order. Returns 1 with the full path in out; 0 with
// out untouched. The walk falls back to it where its paths would be cut.
int find_file_in_tree(const char* folder, const char* name, char* out, int depth);
