#include "platform/sim/sim_folders.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

namespace {

bool keep_listings = false;
std::unordered_map<std::string, SimFolderListing> kept;
SimFolderListing fresh;

bool folded_less(const SimFolderEntry& a, const SimFolderEntry& b)
{
    const std::string fa = sim_fold_name(a.name), fb = sim_fold_name(b.name);
    return fa != fb ? fa < fb : a.name < b.name;
}

struct LinuxDirent64 {
    std::uint64_t inode;
    std::int64_t offset;
    unsigned short length;
    unsigned char type;
    char name[1];
};

void read_listing(const std::string& folder, SimFolderListing* listing)
{
    listing->exists = false;
    listing->entries.clear();
    listing->exact.clear();
    listing->folded.clear();
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    listing->exists = true;
    alignas(8) char buffer[16384];
    for (;;) {
        long n = ::syscall(SYS_getdents64, fd, buffer, sizeof buffer);
        if (n <= 0) break;
        for (long at = 0; at < n;) {
            const LinuxDirent64* d = reinterpret_cast<const LinuxDirent64*>(buffer + at);
            bool directory = d->type == DT_DIR;
            if (d->type == DT_UNKNOWN || d->type == DT_LNK) {
                struct stat st;
                directory = ::stat((folder + "/" + d->name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
            }
            listing->entries.push_back(SimFolderEntry{d->name, directory});
            at += d->length;
        }
    }
    ::close(fd);
    std::sort(listing->entries.begin(), listing->entries.end(), folded_less);
    for (std::size_t i = 0; i < listing->entries.size(); ++i) {
        const std::string& name = listing->entries[i].name;
        listing->exact.emplace(name, static_cast<int>(i));
        listing->folded.emplace(sim_fold_name(name), static_cast<int>(i));
    }
}

}  // namespace

std::string sim_fold_name(const std::string& name)
{
    std::string folded = name;
    for (char& c : folded)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return folded;
}

const SimFolderListing& sim_folder_listing(const std::string& real_folder)
{
    if (!keep_listings) {
        read_listing(real_folder, &fresh);
        return fresh;
    }
    auto found = kept.find(real_folder);
    if (found != kept.end()) return found->second;
    SimFolderListing& listing = kept[real_folder];
    read_listing(real_folder, &listing);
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
    keep_listings = keep;
    kept.clear();
}

bool sim_keeping_folder_listings()
{
    return keep_listings;
}

void sim_forget_folder_listings()
{
    kept.clear();
}
