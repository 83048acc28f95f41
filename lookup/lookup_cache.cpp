/*
 * Keeps search results in a ring, keyed by stage, code and name. A find scans it in index order
 * and passes over expired matches, since a newer answer for the same key may lie further on. A
 * store never looks for the old answer; it takes the slot store_count points at.
 */
#include "lookup/lookup_cache.h"

#include <cstring>

#include "lookup/lookup_state.h"
#include "runtime/settings.h"
#include "runtime/text.h"

namespace {

std::uint32_t life_of(const LookupCacheEntry& entry)
{
    // With RetryIntervalMs at 0 an absent answer is never reused, as no age is below 0.
    return entry.found ? kLookupFoundLifeMs : static_cast<std::uint32_t>(settings.RetryIntervalMs);
}

}  // namespace

const LookupCacheEntry* lookup_cache_find(std::int32_t stage, const char* code, const char* name, std::uint32_t now)
{
    for (const LookupCacheEntry& entry : lookup.cache.entries) {
        if (entry.tick == 0) continue;
        if (entry.stage != stage) continue;
        if (!text_equal(entry.code, code)) continue;
        if (!text_equal(entry.name, name)) continue;
        // Unsigned difference: a wrap of the tick count does no harm.
        if (now - entry.tick >= life_of(entry)) continue;
        return &entry;
    }
    return nullptr;
}

void lookup_cache_store(std::int32_t stage, const char* code, const char* name, const char* path, std::int32_t found,
                        std::uint32_t now)
{
    // The 65th store sees store_count 64 and reuses entry 0.
    LookupCacheEntry& entry = lookup.cache.entries[lookup.cache.store_count % kLookupCacheEntries];
    ++lookup.cache.store_count;
    copy_text(entry.code, sizeof entry.code, code);
    copy_text(entry.name, sizeof entry.name, name);
    copy_text(entry.path, sizeof entry.path, found ? path : "");
    entry.stage = stage;
    entry.found = found ? 1 : 0;
    // A tick of 0 would mark the entry empty.
    entry.tick = now != 0 ? now : 1;
}
