// The track search as it was before it walked each tree once (see
// literal_search.cpp): the oracle of the differential tests. Same contracts
// as lookup/track_search.h; it reads and fills the process's lookup cache.
#pragma once

#include <cstdint>

namespace literal {

int is_valid_code(const char* code);
int find_stage_track(std::int32_t stage, const char* suffix, const char* settled_code, char* primary, char* secondary);
int find_track(std::int32_t stage, const char* name, const char* settled_code, char* out);
int find_track_for_code(std::int32_t stage, const char* code, const char* name, char* out);
int find_file_in_tree(const char* folder, const char* name, char* out, int depth);
// Every root and prefix under one code, name by name, without the cache.
int search_code_folders(std::int32_t stage, const char* code, const char* name, char* out);

}  // namespace literal
