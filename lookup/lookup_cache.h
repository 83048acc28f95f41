// The most recent answers of the folder search, so that a question repeated
// within a stage (or retried every RetryIntervalMs) does not walk the sound
// folders again. A found file is believed for 10000 ms, an absent one for
// RetryIntervalMs. Entries are replaced in strict rotation and never cleared.
#pragma once

#include <cstdint>

constexpr unsigned kLookupCacheEntries = 64;
constexpr std::uint32_t kLookupFoundLifeMs = 10000;

struct LookupCacheEntry {
    char code[8];          // the mission code searched under
    char name[72];         // the name asked for after the stage number
    char path[740];        // the full path found; empty when nothing was
    std::int32_t stage;
    std::int32_t found;    // 1 found, 0 not
    std::uint32_t tick;    // when the lookup began; 0 marks an empty entry
};

struct LookupCache {
    LookupCacheEntry entries[kLookupCacheEntries];
    std::uint32_t store_count;  // the next result goes to store_count % 64
};

extern LookupCache lookup_cache;

// The first entry, in index order, that holds this key and has not outlived
// its life at `now`; null when none does.
const LookupCacheEntry* lookup_cache_find(std::int32_t stage, const char* code, const char* name,
                                          std::uint32_t now);

// Stores one search result in the next entry in rotation, whatever it holds.
// path is ignored unless found is 1. now is the tick the lookup began at.
void lookup_cache_store(std::int32_t stage, const char* code, const char* name, const char* path,
                        std::int32_t found, std::uint32_t now);

// Every entry empty and store_count 0 (the value at load).
void reset_lookup_cache();
