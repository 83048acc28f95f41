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

// Looks up names[0] .. names[count - 1] (each the whole file name after the
// stage number) for the stage under one code, as find_track_for_code's
// search would one at a time, without the lookup cache. answers[i] answers
// names[i]. count is at most kWalkMaxNames.
void walk_code_folders(std::int32_t stage, const char* code, const char* const* names, unsigned count,
                       WalkAnswer* answers);
