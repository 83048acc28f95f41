// What the simulated world asks of the machine it runs on, in one place: what
// a real path names, a file's identity, and the private folder that holds
// what a run changes. Each host has its own implementation file; nothing
// else in the simulated platform differs between hosts.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

// One entry of a real folder, as the disk spells it.
struct SimFolderEntry {
    std::string name;
    bool directory;
};

// What a real path names, symbolic links followed. `other` is a device, a
// FIFO or a socket: nothing that a Windows folder could hold as a file.
enum class SimHostKind { missing, file, directory, other };

struct SimHostFile {
    SimHostKind kind;
    std::uint64_t size;        // bytes; 0 unless a file
    std::uint64_t volume;      // with `index`, names the file on this machine
    std::uint64_t index;       //   whatever path it is reached by; 0: the host cannot tell
    std::int64_t modified_ns;  // last write, nanoseconds since an epoch of the host's
};

// Appends every entry of a real folder ("." and ".." too), each as the disk
// spells it, a folder (links followed) marked as one. False when the folder
// cannot be read.
bool sim_host_list_folder(const std::string& real_folder, std::vector<SimFolderEntry>* entries);

// The entry of a real folder that names `component` without regard to
// (ASCII) case; the exact spelling wins when it exists, else the least of
// the other spellings, so the answer never hangs on the order the disk
// keeps. Lookups of missing files are the simulator's hottest path: this
// allocates nothing on the way.
bool sim_host_find_name(const std::string& real_folder, const std::string& component, std::string* found);

// Fills `out` for the real path (kind missing when it names nothing).
void sim_host_file(const std::string& real_path, SimHostFile* out);

SimHostKind sim_host_kind(const std::string& real_path);

// The characters that separate a real path's folders: the slash, and on
// Windows the backslash too (demo\scenario.txt names a file in demo).
const char* sim_host_separators();

// Whether standard error is a terminal (where progress lines are welcome).
bool sim_host_stderr_is_terminal();

// Whether the console the program writes to was opened for it alone (on
// Windows, by a double click or a folder dropped on it), and so closes with
// it. Never on other hosts.
bool sim_host_console_is_own();

// Makes the console, if any, show the UTF-8 text the program writes (a
// Windows console shows its own code page otherwise). Nothing elsewhere.
void sim_host_console_utf8();

// fopen for a real path in UTF-8, whatever the host's own encoding of names.
std::FILE* sim_host_open_file(const std::string& real_path, const char* mode);

// Makes a new folder that only this process uses, under the machine's
// temporary folder. False when none can be made.
bool sim_host_make_private_folder(std::string* real_path);

// Makes a new empty file, named from `prefix`, that no other process has
// taken, in the machine's temporary folder. False when none can be made.
bool sim_host_make_temporary_file(const char* prefix, std::string* real_path);

// The size in bytes of an open file.
bool sim_host_stream_size(std::FILE* stream, std::uint64_t* size);

// Makes one folder; true when it exists afterwards.
bool sim_host_make_folder(const std::string& real_path);

// Deletes a file (never a folder).
bool sim_host_delete_file(const std::string& real_path);

// Deletes a folder and everything in it, following no symbolic link.
void sim_host_remove_tree(const std::string& real_path);

// Closes a stream of sim_host_open_file for the record that owns it.
struct SimHostFileCloser {
    void operator()(std::FILE* stream) const { std::fclose(stream); }
};

// A private folder (sim_host_make_private_folder) that one record owns: it is
// deleted, with everything in it, when the record lets it go (a new world,
// the end of the process).
struct SimPrivateFolder {
    std::string path;  // empty: none made yet

    SimPrivateFolder() = default;
    SimPrivateFolder(const SimPrivateFolder&) = delete;
    SimPrivateFolder& operator=(const SimPrivateFolder&) = delete;
    SimPrivateFolder(SimPrivateFolder&& other) noexcept : path(std::move(other.path)) { other.path.clear(); }
    SimPrivateFolder& operator=(SimPrivateFolder&& other) noexcept
    {
        if (this != &other) {
            release();
            path = std::move(other.path);
            other.path.clear();
        }
        return *this;
    }
    ~SimPrivateFolder() { release(); }

    void release()
    {
        if (!path.empty()) sim_host_remove_tree(path);
        path.clear();
    }
};
