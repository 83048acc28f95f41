// The one door between the portable core and the outside world.
//
// The core (runtime, playback, tracking, lookup, director, worker) never
// includes <windows.h> and never touches the game or the operating system
// directly: it calls the operations declared here. Two files implement them, chosen
// when linking: platform/win32 (the real Windows calls, one for one) and
// platform/sim (a deterministic simulated Windows, game and sound card).
//
// Every operation mirrors the Windows call the system relies on and keeps
// only the results the core looks at. Handles are opaque integers; 0 always
// means "no handle" (the win32 side maps INVALID_HANDLE_VALUE and null to 0).
#pragma once

#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------------------
// Kernel
// ---------------------------------------------------------------------------

using OsHandle = std::uintptr_t;
constexpr OsHandle kNoHandle = 0;

// GetTickCount: milliseconds, wraps at 2^32.
std::uint32_t os_tick_count();

// Sleep.
void os_sleep(std::uint32_t ms);

// GetModuleFileNameA(NULL, buffer, capacity): the host executable's full
// path, cut to capacity - 1 characters and always terminated.
void os_module_path(char* buffer, std::uint32_t capacity);

// CreateMutexA(NULL, FALSE, name) followed by GetLastError.
enum class OsMutexResult { created, already_exists, failed };
OsMutexResult os_create_mutex(const char* name, OsHandle* mutex);

// CloseHandle on a mutex.
void os_close_mutex(OsHandle mutex);

// Files. os_file_open_read is CreateFileA with read access, shared read,
// OPEN_EXISTING and normal attributes.
OsHandle os_file_open_read(const char* path);
// GetFileSize; 0 when the query fails.
int os_file_size(OsHandle file, std::uint32_t* size);
// SetFilePointer from the beginning; 0 on failure.
int os_file_seek(OsHandle file, std::uint32_t position);
// ReadFile; returns the call's result and stores the count read.
int os_file_read(OsHandle file, void* buffer, std::uint32_t count, std::uint32_t* read);
// ReadFile from `position` (an OVERLAPPED that names it, on a handle opened
// for plain reads): what os_file_read does, without a seek before it.
int os_file_read_at(OsHandle file, std::uint32_t position, void* buffer, std::uint32_t count, std::uint32_t* read);
void os_file_close(OsHandle file);

// The log writer's one call: CreateFileA(FILE_APPEND_DATA, FILE_SHARE_READ,
// OPEN_ALWAYS), WriteFile of the text, WriteFile of CR LF, CloseHandle.
// Returns 0 when the file could not be opened (the line is dropped).
int os_append_line(const char* path, const char* text, std::uint32_t length);

// GetFileAttributesA.
constexpr std::uint32_t kOsInvalidAttributes = 0xFFFFFFFFu;
constexpr std::uint32_t kOsAttributeDirectory = 0x10u;
std::uint32_t os_file_attributes(const char* path);

// FindFirstFileA / FindNextFileA / FindClose. The pattern is a folder path
// followed by "*".
struct OsDirEntry {
    std::uint32_t attributes;
    char name[260];
};
OsHandle os_find_first(const char* pattern, OsDirEntry* entry);
int os_find_next(OsHandle find, OsDirEntry* entry);
void os_find_close(OsHandle find);

// GetPrivateProfileStringA / GetPrivateProfileIntA.
void os_ini_string(const char* section, const char* key, const char* fallback, char* buffer, std::uint32_t capacity,
                   const char* path);
std::int32_t os_ini_int(const char* section, const char* key, std::int32_t fallback, const char* path);
// GetPrivateProfileStringA(section, NULL, "", buffer, capacity, path): the
// names of the section's keys in file order, each followed by a zero, the
// list ended by one more zero (an empty name). Cut to the buffer as Windows
// cuts it: the last name that does not fit is cut and the list still ends
// within the buffer. capacity is at least 2.
void os_ini_keys(const char* section, char* buffer, std::uint32_t capacity, const char* path);

// VirtualAlloc(MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE) and
// VirtualFree(MEM_RELEASE): one whole reservation.
void* os_reserve(std::uint32_t size);
void os_release(void* memory);

// ---------------------------------------------------------------------------
// Keyboard
// ---------------------------------------------------------------------------

constexpr int kKeyF10 = 0x79;  // VK_F10
constexpr int kKeyF11 = 0x7A;  // VK_F11

// Bit 15 of GetAsyncKeyState: 1 when the key is down now.
int os_key_down(int virtual_key);

// ---------------------------------------------------------------------------
// Game memory
// ---------------------------------------------------------------------------

// Slot `index` of the game's script-variable area (0 to 16001).
std::int32_t os_read_global(std::uint32_t index);
// The 8 bytes that begin at slot `index` (that slot and the next).
void os_read_global_bytes(std::uint32_t index, std::uint8_t out[8]);

// `size` bytes of the game's memory at `address`, read so that an address the
// running executable does not map (another version, another program) gives 0
// instead of a fault: ReadProcessMemory on the current process. 1 when every
// byte was read.
int os_read_game_memory(std::uint32_t address, void* out, std::uint32_t size);
// The byte at `address` of the game's memory: one plain load. Only for an
// address the caller knows to be mapped (the version signature matched).
std::uint8_t os_read_game_byte(std::uint32_t address);

// ---------------------------------------------------------------------------
// Multimedia
// ---------------------------------------------------------------------------

// mciSendStringA(command, reply, reply_capacity, NULL): 0 = success, else an
// MCI error code. reply may be null with capacity 0.
std::uint32_t os_mci_send(const char* command, char* reply, std::uint32_t reply_capacity);
// mciGetErrorStringA.
void os_mci_error_text(std::uint32_t code, char* buffer, std::uint32_t capacity);

// WAVEFORMATEX, field for field.
struct OsWaveFormat {
    std::uint16_t format_tag;
    std::uint16_t channels;
    std::uint32_t samples_per_sec;
    std::uint32_t avg_bytes_per_sec;
    std::uint16_t block_align;
    std::uint16_t bits_per_sample;
    std::uint16_t cb_size;
};

// WAVEHDR, field for field and with the same layout, so that the win32 side
// hands it to winmm as it is. `flags` is written by the device.
struct OsWaveHeader {
    char* data;
    std::uint32_t buffer_length;
    std::uint32_t bytes_recorded;
    std::uintptr_t user;
    volatile std::uint32_t flags;
    std::uint32_t loops;
    OsWaveHeader* next;
    std::uintptr_t reserved;
};
constexpr std::uint32_t kWaveHeaderDone = 0x00000001u;  // WHDR_DONE

// waveOutOpen(&handle, WAVE_MAPPER, format, 0, 0, CALLBACK_NULL): 0 = open.
std::uint32_t os_wave_open(OsHandle* device, const OsWaveFormat* format);
std::uint32_t os_wave_prepare(OsHandle device, OsWaveHeader* header);
std::uint32_t os_wave_write(OsHandle device, OsWaveHeader* header);
void os_wave_reset(OsHandle device);
// waveOutPause / waveOutRestart: 0 = paused (the buffer keeps its place) /
// playing on from where it was paused.
std::uint32_t os_wave_pause(OsHandle device);
std::uint32_t os_wave_restart(OsHandle device);
void os_wave_unprepare(OsHandle device, OsWaveHeader* header);
void os_wave_close(OsHandle device);

// The MP3 decoder's heap: malloc, realloc and free of the C runtime. The
// in-memory route takes its sample buffer from os_decoder_malloc, in one
// allocation of exactly the decoded size, and a channel releases it with
// os_decoder_free, so the simulated world can count live decoder buffers
// without the core calling back into it. minimp3's own whole-buffer loader,
// kept as the tests' reference, also grows its buffer with os_decoder_realloc.
void* os_decoder_malloc(std::size_t size);
void* os_decoder_realloc(void* memory, std::size_t size);
void os_decoder_free(void* memory);
