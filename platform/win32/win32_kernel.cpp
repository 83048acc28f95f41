// The kernel, keyboard and game-memory groups of the platform layer, one for
// one with the Windows calls the system relies on.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "platform/platform.h"

namespace {

OsHandle from_handle(HANDLE h)
{
    // CreateFileA and FindFirstFileA report failure as INVALID_HANDLE_VALUE, other calls as null;
    // both become kNoHandle, so callers have one value to test.
    return (h == INVALID_HANDLE_VALUE || h == nullptr) ? kNoHandle : reinterpret_cast<OsHandle>(h);
}

HANDLE to_handle(OsHandle h)
{
    return reinterpret_cast<HANDLE>(h);
}

void copy_entry(const WIN32_FIND_DATAA& data, OsDirEntry* entry)
{
    entry->attributes = data.dwFileAttributes;
    // The loop below runs over the size of entry->name, so the two arrays must be equally long or
    // it would read past cFileName.
    static_assert(sizeof entry->name == sizeof data.cFileName, "MAX_PATH names");
    for (unsigned i = 0; i < sizeof entry->name; ++i) entry->name[i] = data.cFileName[i];
    entry->name[sizeof entry->name - 1] = '\0';
}

// The script-variable area of the game executable.
constexpr std::uintptr_t kScriptGlobals = 0x00A49960u;

}  // namespace

std::uint32_t os_tick_count()
{
    // The count wraps to 0 after about 49.7 days; subtract ticks as unsigned values to get a
    // duration across the wrap.
    return GetTickCount();
}

void os_sleep(std::uint32_t ms)
{
    Sleep(ms);
}

void os_module_path(char* buffer, std::uint32_t capacity)
{
    // With no room even for the terminator, nothing may be written.
    if (capacity == 0) return;
    // A path that does not fit returns capacity itself: with capacity 260, n is 260 and the
    // terminator goes to index 259. A failure returns 0 and gives an empty string.
    DWORD n = GetModuleFileNameA(nullptr, buffer, capacity);
    // Older systems leave a cut path unterminated.
    buffer[n < capacity ? n : capacity - 1] = '\0';
}

OsMutexResult os_create_mutex(const char* name, OsHandle* mutex)
{
    // The mutex is created without being owned; what counts here is whether the name already
    // existed.
    HANDLE h = CreateMutexA(nullptr, FALSE, name);
    *mutex = reinterpret_cast<OsHandle>(h);
    if (h == nullptr) return OsMutexResult::failed;
    // The last error must be read before another Windows call can change it. With already_exists
    // the handle is valid too and needs os_close_mutex.
    return GetLastError() == ERROR_ALREADY_EXISTS ? OsMutexResult::already_exists : OsMutexResult::created;
}

void os_close_mutex(OsHandle mutex)
{
    if (mutex != kNoHandle) CloseHandle(to_handle(mutex));
}

OsHandle os_file_open_read(const char* path)
{
    // Others may read the file while it is open but not write it, and the open fails if someone
    // already has it open for writing.
    return from_handle(CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                   nullptr));
}

int os_file_size(OsHandle file, std::uint32_t* size)
{
    DWORD high = 0;
    DWORD low = GetFileSize(to_handle(file), &high);
    // INVALID_FILE_SIZE is also the low half of a real size, 0xFFFFFFFF bytes, so only the last
    // error tells the two apart.
    if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) return 0;
    // Sizes are 32-bit here: a file of 4 GB or more is refused, and *size is left untouched.
    if (high != 0) return 0;
    *size = low;
    return 1;
}

int os_file_seek(OsHandle file, std::uint32_t position)
{
    // Passing a high half makes Windows take the position as the low half of a 64-bit offset.
    // Without it, a position of 0x80000000 would count as negative.
    LONG high = 0;
    DWORD r = SetFilePointer(to_handle(file), static_cast<LONG>(position), &high, FILE_BEGIN);
    return (r == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) ? 0 : 1;
}

int os_file_read(OsHandle file, void* buffer, std::uint32_t count, std::uint32_t* read)
{
    DWORD got = 0;
    // At the end of the file this succeeds with 0 bytes, so callers must look at *read as well as
    // the result.
    BOOL ok = ReadFile(to_handle(file), buffer, count, &got, nullptr);
    *read = got;
    return ok ? 1 : 0;
}

int os_file_read_at(OsHandle file, std::uint32_t position, void* buffer, std::uint32_t count, std::uint32_t* read)
{
    // The offset travels with the read, so no separate seek is needed. Unlike os_file_read, a read
    // that starts at or past the end of the file returns 0. On a handle opened by
    // os_file_open_read the file position still moves, so seek before going back to os_file_read.
    OVERLAPPED at{};
    at.Offset = position;
    DWORD got = 0;
    BOOL ok = ReadFile(to_handle(file), buffer, count, &got, &at);
    *read = got;
    return ok ? 1 : 0;
}

void os_file_close(OsHandle file)
{
    if (file != kNoHandle) CloseHandle(to_handle(file));
}

int os_append_line(const char* path, const char* text, std::uint32_t length)
{
    // Append access alone places each write at the end of the file, and OPEN_ALWAYS creates the
    // file if it is absent.
    HANDLE h = CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE || h == nullptr) return 0;
    DWORD written = 0;
    WriteFile(h, text, length, &written, nullptr);
    WriteFile(h, "\r\n", 2, &written, nullptr);
    CloseHandle(h);
    return 1;
}

std::uint32_t os_file_attributes(const char* path)
{
    // A path that cannot be queried gives INVALID_FILE_ATTRIBUTES, which has every bit set; test
    // for it before testing single bits.
    return GetFileAttributesA(path);
}

OsHandle os_find_first(const char* pattern, OsDirEntry* entry)
{
    WIN32_FIND_DATAA data;
    HANDLE h = FindFirstFileA(pattern, &data);
    OsHandle handle = from_handle(h);
    // The entry is filled only when something matched; otherwise it keeps its old contents.
    if (handle != kNoHandle) copy_entry(data, entry);
    return handle;
}

int os_find_next(OsHandle find, OsDirEntry* entry)
{
    WIN32_FIND_DATAA data;
    // The end of the listing and a failure both give 0.
    if (!FindNextFileA(to_handle(find), &data)) return 0;
    copy_entry(data, entry);
    return 1;
}

void os_find_close(OsHandle find)
{
    // Search handles are closed by FindClose; CloseHandle is not meant for them.
    if (find != kNoHandle) FindClose(to_handle(find));
}

void os_ini_string(const char* section, const char* key, const char* fallback, char* buffer, std::uint32_t capacity,
                   const char* path)
{
    GetPrivateProfileStringA(section, key, fallback, buffer, capacity, path);
}

std::int32_t os_ini_int(const char* section, const char* key, std::int32_t fallback, const char* path)
{
    // The Windows call works in unsigned values; a fallback of -1 goes in as 0xFFFFFFFF and the
    // cast brings it back as -1.
    return static_cast<std::int32_t>(GetPrivateProfileIntA(section, key, fallback, path));
}

void os_ini_keys(const char* section, char* buffer, std::uint32_t capacity, const char* path)
{
    // An empty list already takes two terminators.
    if (capacity < 2) return;
    // With no file or no section nothing may be written: the list is empty.
    buffer[0] = '\0';
    buffer[1] = '\0';
    // A null key asks for the names of all keys in the section, each ended by a zero, with one
    // more zero after the last.
    GetPrivateProfileStringA(section, nullptr, "", buffer, capacity, path);
    // Windows ends the list within the buffer; make sure of it whatever it wrote.
    buffer[capacity - 2] = '\0';
    buffer[capacity - 1] = '\0';
}

void* os_reserve(std::uint32_t size)
{
    // The pages arrive zeroed and ready to use; null means the memory could not be had.
    return VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void os_release(void* memory)
{
    // MEM_RELEASE requires a size of 0 and frees the whole region, so memory must be the exact
    // address os_reserve returned.
    if (memory) VirtualFree(memory, 0, MEM_RELEASE);
}

int os_key_down(int virtual_key)
{
    // The top bit says the key is down now. The low bit, which hints at a press since an earlier
    // call, is masked off.
    return (static_cast<unsigned short>(GetAsyncKeyState(virtual_key)) & 0x8000u) ? 1 : 0;
}

std::int32_t os_read_global(std::uint32_t index)
{
    // One aligned load: a slot is never torn while the game writes it.
    return reinterpret_cast<const volatile std::int32_t*>(kScriptGlobals)[index];
}

void os_read_global_bytes(std::uint32_t index, std::uint8_t out[8])
{
    // Slots are 4 bytes wide, so the 8 bytes cover slot index and the one after it: index 10 reads
    // offsets 40 to 47.
    const volatile std::uint8_t* slot = reinterpret_cast<const volatile std::uint8_t*>(kScriptGlobals + 4u * index);
    for (int i = 0; i < 8; ++i) out[i] = slot[i];
}

int os_read_game_memory(std::uint32_t address, void* out, std::uint32_t size)
{
    // ReadProcessMemory checks the pages itself: an address this executable
    // does not map fails the call instead of faulting the game.
    SIZE_T got = 0;
    const void* from = reinterpret_cast<const void*>(static_cast<std::uintptr_t>(address));
    // A partly read range counts as a failure, so out is complete whenever this returns 1.
    return ReadProcessMemory(GetCurrentProcess(), from, out, size, &got) && got == size ? 1 : 0;
}

std::uint8_t os_read_game_byte(std::uint32_t address)
{
    // A direct load with no check of the page: the address must be mapped. Use os_read_game_memory
    // where that is not certain.
    return *reinterpret_cast<const volatile std::uint8_t*>(static_cast<std::uintptr_t>(address));
}
