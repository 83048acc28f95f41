// Track lookup: which file, if any, a mission's author provided for a stage
// and a cue name. Files live under module_dir + a sound root + the mission
// code + up to two subfolders, named [prefix] + stage number + cue name.
// Nothing here writes to the log; callers report what was or was not found.
#pragma once

#include <cstdint>

#include "lookup/code_choice.h"
#include "lookup/sound_folders.h"

// Looks up suffix + ".mp3" and suffix + ".wav" (both, always). Returns 1 with
// the preferred format's path in primary and, when secondary is given, the
// other format's path there if it exists too (else empty). secondary is
// emptied on every call; primary is left untouched when 0 is returned.
// settled_code as for find_track.
int find_stage_track(std::int32_t stage, const char* suffix, const char* settled_code, char* primary, char* secondary);

// name is everything after the stage number (suffix and extension, or a
// marker's bare suffix). Searches the codes searched_codes chooses, in
// order. Returns 1 with the full path in out; 0 with out untouched.
int find_track(std::int32_t stage, const char* name, const char* settled_code, char* out);

// The same for one code, answered from the lookup cache while it can, else
// from the open dispatch's walk (lookup.stage.h), else by one walk of the
// code folders for this name (code_folder_walk.h).
int find_track_for_code(std::int32_t stage, const char* code, const char* name, char* out);
