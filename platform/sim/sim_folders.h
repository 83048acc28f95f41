// Listings of the real folders behind the game folder, read with one system
// call per block of entries and sorted by name without regard to case.
// (The simulated disk, sim_disk.h, lays its own layer over them.)
//
// A scenario run may keep them: during a run every change to the simulated
// disk goes through the simulator itself (put, remove, the log's first line), so
// a listing read once stays true until the simulator changes the folder, and
// the thousands of lookups of a long mission cost no system call at all.
// Tests that write files behind the simulator's back leave caching off.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "platform/sim/sim_host.h"
#include "platform/sim/sim_names.h"
#include "platform/sim/sim_state.h"  // SimFolderListing, the kept ones in sim.listings

// The listing of a real folder: from the cache when caching is on, else read
// now (then valid until the next call).
const SimFolderListing& sim_folder_listing(const std::string& real_folder);

// Reads a real folder's listing now, into a record of the caller's.
void sim_read_folder_listing(const std::string& real_folder, SimFolderListing* listing);

// The order of a listing: by name without regard to case, then as spelled.
bool sim_folder_less(const SimFolderEntry& a, const SimFolderEntry& b);

// The entry of the listing that names `name` without regard to case (the
// exact spelling first); null when none does.
const SimFolderEntry* sim_folder_find(const SimFolderListing& listing, const std::string& name);

// Turns caching on or off; either way forgets what was kept.
void sim_keep_folder_listings(bool keep);

bool sim_keeping_folder_listings();

// Forgets every kept listing: the simulator has changed the folder.
void sim_forget_folder_listings();
