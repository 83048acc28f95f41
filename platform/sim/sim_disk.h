// The simulated disk: the real folder that stands for the game's folder,
// read-only, under a layer of the disk's own. Whatever a run changes (the
// plugin's log, a scenario's put and remove) goes to the layer, a private
// folder made on the first write, so the real folder is never changed.
// Windows paths resolve against both, each component matched without
// regard to case; the layer's entry wins, and a file the run removed from
// the real folder is gone for the rest of the run.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/sim/sim_folders.h"

// Translates a Windows path that the core built into the real path that is
// read for it (the layer's copy first). Returns false when the path lies
// outside the game folder or a component does not exist. With
// create_missing, missing components are taken by their given names, below
// the layer (the caller creates them).
bool sim_resolve(const char* windows_path, std::string* real_path, bool create_missing = false);

// What a Windows path names, resolved as sim_resolve does; with create_missing
// a missing last component gives `missing` with its would-be real path.
enum class SimPathKind { outside, missing, file, directory };
SimPathKind sim_path_kind(const char* windows_path, std::string* real_path, bool create_missing = false);

// A folder of the simulated disk as a listing shows it: the real folder's
// entries that the run has not removed nor the layer replaced, and the
// layer's.
struct SimDiskFolder {
    const SimFolderListing* real;   // null when only the layer has the folder
    const SimFolderListing* layer;  // null when only the real folder has it
    SimFolderListing layer_read;    // the layer's listing, when it is not kept
    std::string folded;             // the folder below the game folder, folded, with '/'
};

// False when the Windows path names no folder. The listings pointed at stay
// valid until the next listing is read or the disk changes.
bool sim_disk_folder(const char* windows_path, SimDiskFolder* folder);

// The folder's visible entries, sorted by name as listings are.
void sim_disk_folder_entries(const SimDiskFolder& folder, std::vector<const SimFolderEntry*>* entries);

// Creates (or replaces) a file on the simulated disk from a path relative to
// the game folder (either slash separates); folders are created as needed.
// An empty source makes an empty file. Returns false when it could not be
// written (a folder stands where the file would, or a file where a folder
// would).
bool sim_put_file(const std::string& relative_path, const std::string& source_path);

// Deletes a file (never a folder) from the simulated disk.
bool sim_remove_file(const std::string& relative_path);

// Appends bytes to a file of the simulated disk, creating it in the layer
// when it is missing (its folder must exist). A file of the real folder is
// first copied to the layer, so it keeps what it held.
bool sim_append_file(const char* windows_path, const char* data, std::size_t size);

// Reads a whole file of the simulated disk (relative to the game folder,
// either slash separating) as the run left it. False when it is missing.
bool sim_read_disk_file(const std::string& relative_path, std::string* bytes);
