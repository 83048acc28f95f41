// One dispatch asks the same stage's cue names again and again within one
// moment: is there any file, then each file it acts on, under the chosen code
// and under FallbackCode. While the director holds a stage's lookups open,
// the first search under a code walks that code's folders once for every
// name a stage is looked up by, and the rest of the dispatch is answered
// from that walk. Nothing of it outlives the dispatch: a later pass searches
// the disk again wherever the lookup cache does not answer, so a file added
// or removed is noticed exactly when the cache's rules say.
#pragma once

#include <cstdint>

#include "lookup/code_folder_walk.h"

// The director's dispatch of one attempt for the stage begins and ends.
void begin_stage_lookups(std::int32_t stage);
void end_stage_lookups();

// For find_track_for_code's search: 1 with the answer for (stage, code,
// name) when the open stage's lookups can give it (walking the code's
// folders when they have not been walked yet), 0 when the name is not one a
// stage is looked up by, no stage is open or another is. now is the tick
// the lookup began at; an answer is given only as long as the lookup cache
// would believe it (10000 ms found, RetryIntervalMs absent).
int stage_lookups_answer(std::int32_t stage, const char* code, const char* name, std::uint32_t now, WalkAnswer* answer);
