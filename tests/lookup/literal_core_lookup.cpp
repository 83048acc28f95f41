// The lookup's entry points as they were before the lookups walked each tree
// once, for soundtether-sim-literal: the simulator linked with the
// name-by-name search in place of the walking one. A dispatch's beginning
// and end mean nothing to it.
#include "literal_search.h"
#include "lookup/sound_folders.h"
#include "lookup/stage_lookups.h"
#include "lookup/track_search.h"

int find_stage_track(std::int32_t stage, const char* suffix, const char* settled_code, char* primary, char* secondary)
{
    return literal::find_stage_track(stage, suffix, settled_code, primary, secondary);
}

int find_track(std::int32_t stage, const char* name, const char* settled_code, char* out)
{
    return literal::find_track(stage, name, settled_code, out);
}

int find_track_for_code(std::int32_t stage, const char* code, const char* name, char* out)
{
    return literal::find_track_for_code(stage, code, name, out);
}

int find_file_in_tree(const char* folder, const char* name, char* out, int depth)
{
    return literal::find_file_in_tree(folder, name, out, depth);
}

void begin_stage_lookups(std::int32_t) {}

void end_stage_lookups() {}
