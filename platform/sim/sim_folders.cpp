/*
 * Reads real folders into sorted listings with two name indexes and lends them out by reference.
 * sim_folder_listing answers from the kept listings, filled on first use, or rereads one shared
 * record on each call. Both live in sim.listings, so code that changes a folder while listings are
 * kept must forget them before the next lookup.
 */
#include "platform/sim/sim_folders.h"

#include <algorithm>
#include <cstdint>

#include "platform/sim/sim_host.h"
#include "platform/sim/sim_state.h"

void sim_read_folder_listing(const std::string& folder, SimFolderListing* listing)
{
    listing->exists = false;
    // The record may hold an earlier folder, and the host call only appends.
    listing->entries.clear();
    listing->exact.clear();
    listing->folded.clear();
    listing->exists = sim_host_list_folder(folder, &listing->entries);
    // Sorting comes before indexing, since the indexes store positions in the sorted list.
    std::sort(listing->entries.begin(), listing->entries.end(), sim_folder_less);
    for (std::size_t i = 0; i < listing->entries.size(); ++i) {
        const std::string& name = listing->entries[i].name;
        listing->exact.emplace(name, static_cast<int>(i));
        // The first entry keeps a folded name: with "A.mp3" and "a.mp3" present, "A.MP3" finds
        // "A.mp3".
        listing->folded.emplace(sim_fold_name(name), static_cast<int>(i));
    }
}

bool sim_folder_less(const SimFolderEntry& a, const SimFolderEntry& b)
{
    const std::string fa = sim_fold_name(a.name), fb = sim_fold_name(b.name);
    // The second comparison makes the order independent of the disk's.
    return fa != fb ? fa < fb : a.name < b.name;
}

const SimFolderListing& sim_folder_listing(const std::string& real_folder)
{
    SimListings& listings = sim.listings;
    if (!listings.keep) {
        sim_read_folder_listing(real_folder, &listings.fresh);
        return listings.fresh;
    }
    auto found = listings.kept.find(real_folder);
    if (found != listings.kept.end()) return found->second;
    SimFolderListing& listing = listings.kept[real_folder];
    // A folder that cannot be read is kept as well, with exists false.
    sim_read_folder_listing(real_folder, &listing);
    return listing;
}

const SimFolderEntry* sim_folder_find(const SimFolderListing& listing, const std::string& name)
{
    auto exact = listing.exact.find(name);
    if (exact != listing.exact.end()) return &listing.entries[static_cast<std::size_t>(exact->second)];
    auto folded = listing.folded.find(sim_fold_name(name));
    if (folded != listing.folded.end()) return &listing.entries[static_cast<std::size_t>(folded->second)];
    return nullptr;
}

void sim_keep_folder_listings(bool keep)
{
    sim.listings.keep = keep;
    sim.listings.kept.clear();
}

bool sim_keeping_folder_listings()
{
    return sim.listings.keep;
}

void sim_forget_folder_listings()
{
    sim.listings.kept.clear();
}
