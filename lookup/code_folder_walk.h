// One walk of each sound root's code folder answers many cue names at once.
//
// The search order for one name is: root, then prefix ("ST73_", "STD_",
// "STD", none), then the folder's place in a depth-first visit of the code
// folder's tree (the folder itself, then each subfolder not beginning with a
// dot in listing order, two levels down). Searching name by name walks the
// tree once per name and prefix; this walk lists each folder once and ranks
// every name's matches by that same order, so it gives the same answers.
#pragma once

#include <cstdint>

#include "lookup/sound_folders.h"

// The most names one walk answers.
constexpr unsigned kWalkMaxNames = 20;

struct WalkAnswer {
    std::int32_t found;             // 1 found, 0 not
    char path[kTrackPathCapacity];  // the full path when found; else empty
};

// What a walk saw of the code folders themselves, beside its answers: the
// mission's folder is the code folder of the first sound root that holds
// one, and the mission's mix file (runtime/mission_mix.h) lies directly in
// it or nowhere. The walk lists that folder anyway, so it notes the file at
// no cost.
struct FolderSeen {
    std::int32_t known;       // 1 once the walk knows which root holds the code folder first, or that none does
    std::int32_t has_folder;  // 1 when a root holds it
    std::int32_t has_mix;     // 1 when that folder holds the mix file
    char mix_path[kTrackPathCapacity];
};

// Looks up names[0] .. names[count - 1] (each the whole file name after the
// stage number) for the stage under one code, as find_track_for_code's
// search would one at a time, without the lookup cache. answers[i] answers
// names[i]. count is at most kWalkMaxNames. When seen is given, it tells
// what the walk saw of the code folders (known stays 0 when count is 0).
void walk_code_folders(std::int32_t stage, const char* code, const char* const* names, unsigned count,
                       WalkAnswer* answers, FolderSeen* seen = nullptr);

// What the walk would see of the code folders, by asking the file system
// for each root's folder and, in the first that is one, for the mix file.
void see_code_folders(const char* code, FolderSeen* seen);
