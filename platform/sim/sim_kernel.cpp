// The kernel group of the platform layer, against the simulated world.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/sim/sim_countdown.h"
#include "platform/sim/sim_disk.h"
#include "platform/sim/sim_faults.h"
#include "platform/sim/sim_folders.h"
#include "platform/sim/sim_host.h"
#include "platform/sim/sim_names.h"
#include "platform/sim/sim_state.h"
#include "platform/sim/sim_world.h"

namespace {

// The first free slot of a handle table, or a new one at its end.
template <typename T>
OsHandle add_slot(std::vector<std::unique_ptr<T>>& table, std::unique_ptr<T> item)
{
    // A handle is the slot's index plus one, so the item in table[0] has handle 1. Closing a file
    // or listing empties its slot without erasing it, which keeps the other handles pointing at
    // their own items; the emptied slot is filled again here.
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (!table[i]) {
            table[i] = std::move(item);
            return i + 1;
        }
    }
    table.push_back(std::move(item));
    return table.size();
}

// The item behind a handle, or null when the handle is kNoHandle, lies past the table's end or
// names a slot that was closed. Callers test for null before they touch the item.
template <typename T>
T* slot(std::vector<std::unique_ptr<T>>& table, OsHandle handle)
{
    if (handle == kNoHandle || handle > table.size()) return nullptr;
    return table[handle - 1].get();
}

}  // namespace

// The sum is cut to 32 bits, so the count wraps to 0 as GetTickCount's does: a sum of 0x100000005
// reads as 5.
std::uint32_t os_tick_count()
{
    return static_cast<std::uint32_t>(sim.start_tick + sim.now_ms);
}

void os_sleep(std::uint32_t ms)
{
    sim_advance_to(sim.now_ms + ms);
}

void os_module_path(char* buffer, std::uint32_t capacity)
{
    // With no room even for the terminator nothing is written, and capacity - 1 below would wrap
    // to a huge count. A capacity of 8 takes at most 7 characters of the path and the terminator.
    if (capacity == 0) return;
    std::size_t n = std::min<std::size_t>(sim.exe_path.size(), capacity - 1);
    std::memcpy(buffer, sim.exe_path.data(), n);
    buffer[n] = '\0';
}

OsMutexResult os_create_mutex(const char* name, OsHandle* mutex)
{
    (void)name;
    *mutex = kNoHandle;
    // The handle is already kNoHandle here, so a failed call leaves nothing to close. An
    // already_exists result still hands out an open mutex that is counted and must be closed like
    // a created one.
    if (sim_fault_active(SimFault::mutex)) return OsMutexResult::failed;
    *mutex = 1;
    ++sim.accounting.open_mutexes;
    return sim_fault_active(SimFault::mutex_exists) ? OsMutexResult::already_exists : OsMutexResult::created;
}

void os_close_mutex(OsHandle mutex)
{
    // Mutexes have no slot table: each successful create gives the same handle 1, and closing only
    // brings the count of open ones down again.
    if (mutex != kNoHandle) --sim.accounting.open_mutexes;
}

OsHandle os_file_open_read(const char* path)
{
    // The call is counted before anything can refuse it, so failed opens show in the count too.
    // Only an open that succeeds raises open_files.
    ++sim.file_calls.file_opens;
    if (sim_call_fails(SimCall::file_opens)) return kNoHandle;
    if (sim_fault_active(SimFault::file_open, path)) return kNoHandle;
    std::string real;
    if (sim_path_kind(path, &real) != SimPathKind::file) return kNoHandle;
    // A device or a FIFO is never read: a Windows folder holds no such thing,
    // and reading one would never end.
    auto file = std::make_unique<SimOpenFile>();
    if (sim_host_kind(real) == SimHostKind::file) {
        file->stream.reset(sim_host_open_file(real, "rb"));
        if (!file->stream) return kNoHandle;
    }
    // The path is kept as the caller wrote it because the later size, seek and read calls have
    // only the handle, while their fault rules are asked about a path.
    file->windows_path = path;
    ++sim.accounting.open_files;
    return add_slot(sim.kernel.files, std::move(file));
}

int os_file_size(OsHandle file, std::uint32_t* size)
{
    SimOpenFile* f = slot(sim.kernel.files, file);
    // A bad handle or a fault leaves *size as the caller had it; past this point it is 0 until the
    // real size is known.
    if (!f || sim_fault_active(SimFault::file_size, f->windows_path.c_str())) return 0;
    *size = 0;
    // A null stream stands for a device or FIFO and acts as an empty file throughout: size 0,
    // seeks succeed, reads succeed with 0 bytes.
    if (!f->stream) return 1;
    // The largest size given out is 0xFFFFFFFE, since 0xFFFFFFFF is what GetFileSize returns for
    // an error.
    std::uint64_t bytes = 0;
    if (!sim_host_stream_size(f->stream.get(), &bytes)) return 0;
    // GetFileSize without the high word: sizes of 4 GiB and more are refused.
    if (bytes > 0xFFFFFFFEull) return 0;
    *size = static_cast<std::uint32_t>(bytes);
    return 1;
}

int os_file_seek(OsHandle file, std::uint32_t position)
{
    SimOpenFile* f = slot(sim.kernel.files, file);
    if (!f || sim_fault_active(SimFault::file_seek, f->windows_path.c_str())) return 0;
    if (!f->stream) return 1;
    // Seeking past the end is no error for fseek; the next read then succeeds with 0 bytes.
    return std::fseek(f->stream.get(), static_cast<long>(position), SEEK_SET) == 0 ? 1 : 0;
}

namespace {

// ReadFile, from where the file stands or (position not null) from there.
int read_file(OsHandle file, const std::uint32_t* position, void* buffer, std::uint32_t count, std::uint32_t* read)
{
    *read = 0;
    ++sim.file_calls.file_reads;
    if (sim_call_fails(SimCall::file_reads)) return 0;
    SimOpenFile* f = slot(sim.kernel.files, file);
    if (!f || sim_fault_active(SimFault::file_read, f->windows_path.c_str())) return 0;
    // A read from a position moves the file as a seek does, so a seek rule fails it too.
    if (position && sim_fault_active(SimFault::file_seek, f->windows_path.c_str())) return 0;
    if (!f->stream) return 1;
    if (position && std::fseek(f->stream.get(), static_cast<long>(*position), SEEK_SET) != 0) return 0;
    *read = static_cast<std::uint32_t>(std::fread(buffer, 1, count, f->stream.get()));
    sim.file_calls.bytes_read += *read;
    // Reaching the end of the file is success with a short count: 4 bytes asked for at position 8
    // of a 10-byte file give *read = 2 and a result of 1. Only a stream error makes the call fail.
    return std::ferror(f->stream.get()) ? 0 : 1;
}

}  // namespace

int os_file_read(OsHandle file, void* buffer, std::uint32_t count, std::uint32_t* read)
{
    return read_file(file, nullptr, buffer, count, read);
}

int os_file_read_at(OsHandle file, std::uint32_t position, void* buffer, std::uint32_t count, std::uint32_t* read)
{
    // This moves the file's position, so a following os_file_read goes on after the bytes read
    // here.
    return read_file(file, &position, buffer, count, read);
}

void os_file_close(OsHandle file)
{
    SimOpenFile* f = slot(sim.kernel.files, file);
    if (!f) return;
    // The slot is emptied, not erased, as erasing would shift the later files to other handles. A
    // second close of the same handle finds null above and leaves the count alone, as long as the
    // slot has not been given out again.
    sim.kernel.files[file - 1].reset();
    --sim.accounting.open_files;
}

int os_append_line(const char* path, const char* text, std::uint32_t length)
{
    if (sim_fault_active(SimFault::log)) return 0;
    std::string bytes(text, length);
    bytes += "\r\n";
    if (!sim_append_file(path, bytes.data(), bytes.size())) return 0;
    // --log: the same line where the user asked for it.
    if (!sim.log_copy_path.empty()) {
        // The copy is a convenience: if it cannot be opened the call still succeeds, because the
        // line is already in the log itself. Opening and closing it for each line gets every line
        // out of the stream's buffer.
        std::FILE* copy = sim_host_open_file(sim.log_copy_path, "ab");
        if (copy) {
            std::fwrite(bytes.data(), 1, bytes.size(), copy);
            std::fclose(copy);
        }
    }

    // The trace holds only lines that reached the log, each led by the simulated time and ended by
    // a bare newline: "start" at 1500 ms becomes "1500", a tab, "start".
    if (sim.trace_to_stdout || sim.capture_trace) {
        std::string line = std::to_string(sim.now_ms) + "\t" + std::string(text, length) + "\n";
        if (sim.trace_to_stdout) std::fwrite(line.data(), 1, line.size(), stdout);
        if (sim.capture_trace) sim.trace += line;
    }
    return 1;
}

std::uint32_t os_file_attributes(const char* path)
{
    ++sim.file_calls.attribute_queries;
    if (sim_call_fails(SimCall::attribute_queries)) return kOsInvalidAttributes;
    std::string real;
    switch (sim_path_kind(path, &real)) {
    case SimPathKind::directory:
        return kOsAttributeDirectory;
    case SimPathKind::file:
        return 0x80u;  // FILE_ATTRIBUTE_NORMAL
    default:
        return kOsInvalidAttributes;
    }
}

namespace {

// The index-th entry of an open listing as the platform hands it out, its
// name cut to the entry's room.
void found_entry(const SimOpenFind& find, std::size_t index, OsDirEntry* entry)
{
    // Entries hold an offset into the shared names string instead of a pointer, since the string's
    // storage can move while names are appended.
    const SimFoundEntry& found = find.entries[index];
    const char* name = find.names.c_str() + found.name;
    const std::size_t length = std::min(std::strlen(name), sizeof entry->name - 1);
    entry->attributes = found.attributes;
    std::memcpy(entry->name, name, length);
    entry->name[length] = '\0';
}

}  // namespace

OsHandle os_find_first(const char* pattern, OsDirEntry* entry)
{
    ++sim.file_calls.listings;
    if (sim_call_fails(SimCall::listings)) return kNoHandle;
    std::string text = pattern ? pattern : "";
    std::size_t cut = text.find_last_of("\\/");
    // The folder keeps its separator and the pattern is the rest: "data\*.wav" splits into "data\"
    // and "*.wav". Without a separator the folder is empty.
    std::string folder = cut == std::string::npos ? std::string() : text.substr(0, cut + 1);
    std::string name_pattern = cut == std::string::npos ? text : text.substr(cut + 1);

    // The rule names the folder: its last component, without the separator.
    if (cut != std::string::npos && sim_fault_active(SimFault::listing, text.substr(0, cut).c_str())) return kNoHandle;
    SimDiskFolder listed;
    if (!sim_disk_folder(folder.c_str(), &listed)) return kNoHandle;
    std::vector<const SimFolderEntry*> entries;
    sim_disk_folder_entries(listed, &entries);
    // The listing is already sorted by name, so runs are deterministic.
    auto find = std::make_unique<SimOpenFind>();
    find->entries.reserve(entries.size());
    for (const SimFolderEntry* e : entries) {
        if (!sim_glob_match(name_pattern.c_str(), e->name.c_str())) continue;
        const std::uint32_t attributes = e->directory ? kOsAttributeDirectory : 0x80u;
        // The offset is taken before the name is appended: after "a.wav" with its terminator at
        // offset 0, the next name starts at 6.
        find->entries.push_back({static_cast<std::uint32_t>(find->names.size()), attributes});
        find->names.append(e->name).push_back('\0');
    }
    // No match gives no handle, so there is nothing to close and the entry is left untouched.
    if (find->entries.empty()) return kNoHandle;
    found_entry(*find, 0, entry);
    find->next = 1;
    ++sim.accounting.open_finds;
    return add_slot(sim.kernel.finds, std::move(find));
}

int os_find_next(OsHandle handle, OsDirEntry* entry)
{
    ++sim.file_calls.listing_steps;
    if (sim_call_fails(SimCall::listing_steps)) return 0;
    SimOpenFind* find = slot(sim.kernel.finds, handle);
    // The end of the listing and a closed handle look the same to the caller: 0, with the entry
    // unchanged. The listing stays open at its end and still needs os_find_close.
    if (!find || find->next >= find->entries.size()) return 0;
    found_entry(*find, find->next++, entry);
    return 1;
}

void os_find_close(OsHandle handle)
{
    SimOpenFind* find = slot(sim.kernel.finds, handle);
    if (!find) return;
    sim.kernel.finds[handle - 1].reset();
    --sim.accounting.open_finds;
}

void* os_reserve(std::uint32_t size)
{
    ++sim.other_calls.allocations;
    if (sim_call_fails(SimCall::allocations)) return nullptr;
    // A size of 0 is refused here because calloc may return either null or a pointer for it.
    if (size == 0 || sim_fault_active(SimFault::alloc)) return nullptr;
    // Committed pages come zeroed, as VirtualAlloc's do.
    void* memory = std::calloc(1, size);
    if (memory) ++sim.accounting.live_allocations;
    return memory;
}

void os_release(void* memory)
{
    // Releasing null must not touch the count, since a failed os_reserve never raised it.
    if (!memory) return;
    std::free(memory);
    --sim.accounting.live_allocations;
}
