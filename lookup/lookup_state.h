// The lookup layer's process-wide state in one record: the cache of recent
// answers, the walks of the stage being dispatched and what the walks saw of
// the code folders. LookupState{} is its
// value at load.
#pragma once

#include <cstdint>

#include "lookup/code_folder_walk.h"

constexpr unsigned kLookupCacheEntries = 64;
constexpr std::uint32_t kLookupFoundLifeMs = 10000;

struct LookupCacheEntry {
    char code[8];    // the mission code searched under
    char name[72];   // the name asked for after the stage number
    char path[740];  // the full path found; empty when nothing was
    std::int32_t stage;
    std::int32_t found;  // 1 found, 0 not
    std::uint32_t tick;  // when the lookup began; 0 marks an empty entry
};

struct LookupCache {
    LookupCacheEntry entries[kLookupCacheEntries];
    std::uint32_t store_count;  // the next result goes to store_count % 64
};

// The chosen code and FallbackCode.
constexpr unsigned kCodesPerStage = 2;

struct CodeWalk {
    std::int32_t walked;  // 1 once answers hold this code's walk
    char code[8];
    std::uint32_t tick;                 // when the walk was made
    WalkAnswer answers[kWalkMaxNames];  // one per name a stage is looked up by
};

struct StageLookups {
    std::int32_t open;
    std::int32_t stage;
    CodeWalk codes[kCodesPerStage];
};

// What the walks saw of each code's folders lately (mission_folder.h), one
// note per code, replaced in rotation.
constexpr unsigned kFolderNotes = 4;

struct FolderNote {
    char code[8];
    std::uint32_t tick;  // when the walk was made; 0 marks an empty note
    FolderSeen seen;
};

struct FolderNotes {
    FolderNote notes[kFolderNotes];
    std::uint32_t store_count;  // a new code's note goes to store_count % kFolderNotes
};

struct LookupState {
    LookupCache cache;    // every entry empty, store_count 0
    StageLookups stage;   // closed, with nothing walked
    FolderNotes folders;  // every note empty
};

extern LookupState lookup;
