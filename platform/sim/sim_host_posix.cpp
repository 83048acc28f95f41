// The simulated world's host calls on Linux.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/sim/sim_host.h"
#include "platform/sim/sim_names.h"

namespace {

// What getdents64 fills in: a folder is read with one system call per block
// of entries into a buffer on the stack (opendir's is on the heap), so a
// lookup allocates nothing.
struct LinuxDirent64 {
    // The kernel writes these records, so field order and sizes must match its layout. The name
    // runs on past the declared byte to its closing zero.
    std::uint64_t inode;
    std::int64_t offset;
    unsigned short length;
    unsigned char type;
    char name[1];
};

// Reads a folder's entries block by block.
struct FolderReader {
    int fd;
    long filled;  // bytes of entries in buffer
    long at;      // the next entry's offset in buffer
    // Each record starts with 64-bit fields and the kernel pads records to 8 bytes, so this
    // alignment makes every entry in the buffer aligned.
    alignas(8) char buffer[16384];
};

bool open_folder(const std::string& real_folder, FolderReader* reader)
{
    // O_DIRECTORY makes the open fail for anything but a folder. After a true return the caller
    // must close fd.
    reader->fd = ::open(real_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    reader->filled = 0;
    reader->at = 0;
    return reader->fd >= 0;
}

// The next entry ("." and ".." too), or null at the end of the folder (or
// when it cannot be read further).
const LinuxDirent64* next_entry(FolderReader* reader)
{
    // The buffer is refilled only when all its entries have been handed out. The returned pointer
    // aims into it, so the caller must be done with an entry before asking for the next.
    if (reader->at >= reader->filled) {
        reader->filled = ::syscall(SYS_getdents64, reader->fd, reader->buffer, sizeof reader->buffer);
        reader->at = 0;
        if (reader->filled <= 0) return nullptr;
    }
    const LinuxDirent64* entry = reinterpret_cast<const LinuxDirent64*>(reader->buffer + reader->at);
    // Records vary in length with their names, so the step comes from the record itself.
    reader->at += entry->length;
    return entry;
}

}  // namespace

bool sim_host_list_folder(const std::string& real_folder, std::vector<SimFolderEntry>* entries)
{
    FolderReader reader;
    if (!open_folder(real_folder, &reader)) return false;
    while (const LinuxDirent64* d = next_entry(&reader)) {
        bool directory = d->type == DT_DIR;
        // Some file systems give no type, and a link's type says nothing of its target. Only these
        // entries cost an extra stat; a link that leads nowhere counts as no folder.
        if (d->type == DT_UNKNOWN || d->type == DT_LNK)
            directory = sim_host_kind(real_folder + "/" + d->name) == SimHostKind::directory;
        entries->push_back(SimFolderEntry{d->name, directory});
    }
    ::close(reader.fd);
    return true;
}

bool sim_host_find_name(const std::string& real_folder, const std::string& component, std::string* found)
{
    // One stat settles an exact spelling before the folder is read at all.
    if (sim_host_kind(real_folder + "/" + component) != SimHostKind::missing) {
        *found = component;
        return true;
    }
    FolderReader reader;
    if (!open_folder(real_folder, &reader)) return false;
    bool ok = false;
    while (const LinuxDirent64* entry = next_entry(&reader)) {
        // Keeps the least match in byte order: with "Song.mp3" and "SONG.mp3" on the disk,
        // "song.mp3" gives "SONG.mp3", whichever is read first.
        if (sim_names_equal(entry->name, component) && (!ok || *found > entry->name)) {
            *found = entry->name;
            ok = true;
        }
    }
    ::close(reader.fd);
    return ok;
}

void sim_host_file(const std::string& real_path, SimHostFile* out)
{
    *out = SimHostFile{};
    struct stat st;
    // stat follows links. When it fails, the zeroed record stands, and its kind is missing because
    // that is the enum's first value.
    if (::stat(real_path.c_str(), &st) != 0) return;
    out->kind = S_ISREG(st.st_mode)   ? SimHostKind::file
                : S_ISDIR(st.st_mode) ? SimHostKind::directory
                                      : SimHostKind::other;
    out->size = out->kind == SimHostKind::file ? static_cast<std::uint64_t>(st.st_size) : 0;
    out->volume = static_cast<std::uint64_t>(st.st_dev);
    out->index = static_cast<std::uint64_t>(st.st_ino);
    // Seconds and the rest are joined: 2 s and 5 ns give 2000000005.
    out->modified_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

SimHostKind sim_host_kind(const std::string& real_path)
{
    SimHostFile f;
    sim_host_file(real_path, &f);
    return f.kind;
}

bool sim_host_stderr_is_terminal()
{
    return ::isatty(STDERR_FILENO) == 1;
}

bool sim_host_console_is_own()
{
    return false;
}

void sim_host_console_utf8() {}

const char* sim_host_separators()
{
    return "/";
}

std::FILE* sim_host_open_file(const std::string& real_path, const char* mode)
{
    return std::fopen(real_path.c_str(), mode);
}

bool sim_host_make_private_folder(std::string* real_path)
{
    std::error_code ec;
    std::string pattern = (std::filesystem::temp_directory_path(ec) / "soundtether-sim-XXXXXX").string();
    // A failed lookup gives an empty path, which would make the name relative to the current
    // folder.
    if (ec) pattern = "/tmp/soundtether-sim-XXXXXX";
    // mkdtemp writes the chosen letters over the six X's, so it needs a writable copy with a
    // closing zero.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!::mkdtemp(name.data())) return false;
    *real_path = name.data();
    return true;
}

bool sim_host_make_temporary_file(const char* prefix, std::string* real_path)
{
    std::error_code ec;
    // The X's must come last, after the prefix, for mkstemp to accept the pattern.
    std::string pattern = (std::filesystem::temp_directory_path(ec) / prefix).string() + "-XXXXXX";
    if (ec) pattern = std::string("/tmp/") + prefix + "-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    // mkstemp creates the file as it picks the name, so no other process can take it in between.
    // Only the name is wanted, and the descriptor is closed.
    const int fd = ::mkstemp(name.data());
    if (fd < 0) return false;
    ::close(fd);
    *real_path = name.data();
    return true;
}

bool sim_host_stream_size(std::FILE* stream, std::uint64_t* size)
{
    struct stat st;
    // Asking the descriptor leaves the stream's position alone; bytes still in the stream's write
    // buffer are not counted.
    if (::fstat(::fileno(stream), &st) != 0 || st.st_size < 0) return false;
    *size = static_cast<std::uint64_t>(st.st_size);
    return true;
}

bool sim_host_make_folder(const std::string& real_path)
{
    // mkdir also fails when the name exists, so the second test accepts a folder already there but
    // not a file. Parent folders are not made.
    return ::mkdir(real_path.c_str(), 0755) == 0 || sim_host_kind(real_path) == SimHostKind::directory;
}

bool sim_host_delete_file(const std::string& real_path)
{
    return ::unlink(real_path.c_str()) == 0;
}

void sim_host_remove_tree(const std::string& real_path)
{
    std::error_code ec;
    // The error code form keeps a failed deletion from throwing, which matters because
    // ~SimPrivateFolder calls this.
    std::filesystem::remove_all(real_path, ec);
}
