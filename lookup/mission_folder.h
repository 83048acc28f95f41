// The mission's own folder, where its mix file lies: under the codes a
// lookup searches (searched_codes: the settled code, or the Code setting,
// then FallbackCode), the code folder of the first sound root that holds
// one. The mix file lies directly in it (never in a subfolder) or nowhere,
// and a later code is asked only when no root holds the earlier one's
// folder: a mission whose own folder is missing plays FallbackCode's sounds,
// and so takes FallbackCode's mix.
//
// Every walk of the code folders notes what it saw of them on the way (the
// walk lists the mission's folder anyway), so finding the file costs no call
// when a walk under the code was made lately; the stage dispatch makes one
// for every stage.
#pragma once

#include <cstdint>

#include "lookup/code_folder_walk.h"

// Keeps what a walk made at `now` saw of the code's folders.
void note_code_folders(const char* code, const FolderSeen& seen, std::uint32_t now);

// 1 with the full path of the mission's mix file in out (kTrackPathCapacity
// bytes), 0 when the mission's folder holds none or there is no such folder.
// Answered from the walks of the last 10000 ms (as long as the lookup cache
// believes a found file); for a code no walk saw in that time the file
// system is asked now.
int find_mission_mix_file(const char* settled_code, char* out);
