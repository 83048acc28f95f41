// The most recent answers of the folder search, so that a question repeated
// within a stage (or retried every RetryIntervalMs) does not walk the sound
// folders again. A found file is believed for 10000 ms, an absent one for
// RetryIntervalMs. Entries are replaced in strict rotation and never cleared.
#pragma once

#include <cstdint>

#include "lookup/lookup_state.h"

// The first entry, in index order, that holds this key and has not outlived
// its life at `now`; null when none does.
const LookupCacheEntry* lookup_cache_find(std::int32_t stage, const char* code, const char* name, std::uint32_t now);

// Stores one search result in the next entry in rotation, whatever it holds.
// path is ignored unless found is 1. now is the tick the lookup began at.
void lookup_cache_store(std::int32_t stage, const char* code, const char* name, const char* path, std::int32_t found,
                        std::uint32_t now);
