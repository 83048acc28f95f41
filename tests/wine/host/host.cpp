// soundtether_host.exe: stands in for the game executable in the Wine tests.
//
// The DLL reads the game's script globals at the fixed address 0x00A49960,
// and GTA San Andreas 1.0 US's version signature (0x0082457C), pause bytes
// (0x00B7CB48, 0x00B7CB49) and menu flag and volume sliders (0x00BA67A4,
// 0x00BA6797, 0x00BA6798). This program is linked at image base 0x400000
// without dynamic base, and its zero-initialised `game_memory` array is large
// enough that all of these lie inside this program's own image. Before the
// script runs it makes that memory 1.0 US's: the signature 0x94BF, unpaused,
// both sliders at 64.
// It then follows a small script in real time: write globals, load and unload
// the DLL as an ASI loader would, and check what a test cannot see from
// outside (is the module still mapped, is the instance mutex held).
//
// Usage: soundtether_host.exe SCRIPT
//
// Script: one action a line; "#" starts a comment, blank lines are ignored.
//   TIME ACTION [ARGUMENTS]
// TIME is milliseconds since the host started, or +N: N milliseconds after
// the previous action ended. Actions run in file order; an action waits until
// its time has come and runs at once when it has passed (an await before it
// may have taken longer). Times written without + never decrease.
//
//   global INDEX VALUE      slot INDEX (0..16001) := signed 32-bit VALUE
//   mission VALUE           slot 409 := VALUE
//   objective VALUE         slot 9903 := VALUE
//   code [TEXT]             the 8 bytes at slot 9905 := TEXT (up to 8 bytes),
//                           then zeros; no TEXT writes 8 zeros
//   pause 0|1               the user-pause byte (0x00B7CB49)
//   menu 0|1                the menu-active byte (0x00BA67A4)
//   radio-volume N          the radio slider (0x00BA6798), 0..64
//   sfx-volume N            the effects slider (0x00BA6797), 0..64
//   game-version us10|other the version signature (0x0082457C): 1.0 US's
//                           0x94BF, or 0
//   load                    LoadLibraryA("<host folder>\KAVRI_SoundTether.asi")
//   unload                  FreeLibrary on the handle of the latest load not
//                           yet unloaded
//   expect-module loaded|unloaded
//                           whether KAVRI_SoundTether.asi is mapped in this
//                           process (GetModuleHandleA)
//   expect-mutex present|absent
//                           whether "Local\KAVRI_SoundTether_Active" exists
//                           in this session (OpenMutexA)
//   await-log TEXT          wait until a line of KAVRI_SoundTether.log beside
//                           the host begins with TEXT (at most the await
//                           limit: 10 s, or SOUNDTETHER_HOST_AWAIT_MS)
//   expect-no-log TEXT      no line of the log begins with TEXT yet (a sound
//                           that must still be playing has not been
//                           followed by what waits for its end)
//   signal NAME             set the named event NAME, which every host of the
//                           session that names it shares
//   await-signal NAME       wait until the named event NAME is set (at most
//                           the await limit); a host creates the events its
//                           script names before it runs, so a signal is
//                           never lost to a host that has started
//   expect-audio-device     waveOut has a device, and WAVE_MAPPER opens for
//                           44100 Hz 16-bit stereo PCM (the harness's sound
//                           setup, not the DLL, is under test)
//   exit                    the end of the script: unload nothing, exit 0
//
// Every script ends with exactly one exit. Exit status: 0 the script ran to
// its exit; 1 an action failed (load, unload, expect, await); 2 usage or a
// script that cannot be read ("file:line: reason", nothing runs); 3 the
// process crashed (an unhandled exception in any thread, the DLL's worker
// included); 4 the game's addresses do not lie inside the image.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <mmsystem.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr std::uintptr_t kScriptGlobals = 0x00A49960u;
// The rest of 1.0 US's memory that the DLL reads, lowest and highest first.
constexpr std::uintptr_t kVersionSignature = 0x0082457Cu;
constexpr std::uint32_t kUs10Signature = 0x94BFu;
constexpr std::uintptr_t kCodePause = 0x00B7CB48u;
constexpr std::uintptr_t kUserPause = 0x00B7CB49u;
constexpr std::uintptr_t kSfxVolume = 0x00BA6797u;
constexpr std::uintptr_t kRadioVolume = 0x00BA6798u;
constexpr std::uintptr_t kMenuActive = 0x00BA67A4u;
constexpr std::uint32_t kSlotCount = 16002;
constexpr std::uint32_t kMissionSlot = 409;
constexpr std::uint32_t kObjectiveSlot = 9903;
constexpr std::uint32_t kCodeSlot = 9905;
constexpr char kDllName[] = "KAVRI_SoundTether.asi";
constexpr char kLogName[] = "KAVRI_SoundTether.log";
constexpr char kMutexName[] = "Local\\KAVRI_SoundTether_Active";
// An emulated Windows runs everything several times slower: its runner sets
// SOUNDTETHER_HOST_AWAIT_MS to wait longer.
constexpr ULONGLONG kDefaultAwaitLimitMs = 10000;
ULONGLONG await_limit_ms = kDefaultAwaitLimitMs;
constexpr char kEventPrefix[] = "Local\\soundtether_host_";
constexpr int kMaxActions = 256;
constexpr int kMaxLoads = 16;

// 8 MiB of zeros in .bss: from just above the image base to past 0x00BA67A4.
alignas(16) std::int32_t game_memory[2u * 1024u * 1024u];

enum class Kind {
    write_slots,
    write_bytes,
    load,
    unload,
    expect_module,
    expect_mutex,
    await_log,
    expect_no_log,
    signal,
    await_signal,
    expect_audio_device,
    exit
};

struct Action {
    unsigned long time;  // ms since start, or after the previous action
    int relative;        // the time was written +N
    Kind kind;
    int line;
    std::uint32_t slot;        // write_slots: first slot
    std::uint32_t count;       // write_slots: 1 or 2 slots
    std::int32_t values[2];    // write_slots
    std::uintptr_t address;    // write_bytes: the first byte
    std::uint32_t byte_count;  // write_bytes: 1 to 4
    unsigned char bytes[4];    // write_bytes
    int want_present;          // expect_module, expect_mutex
    char match[240];           // await_log, expect_no_log: the text a log line begins with
    HANDLE event;              // signal, await_signal
    char text[240];            // the action as written, for the trace
};

Action actions[kMaxActions];
int action_count = 0;
HMODULE loads[kMaxLoads];
int load_count = 0;
char host_dir[MAX_PATH];
ULONGLONG start_tick = 0;
volatile std::int32_t* slots = nullptr;
volatile unsigned char* memory_bytes = nullptr;  // game_memory as bytes
std::uintptr_t memory_first = 0;                 // the address of its first byte

unsigned long elapsed()
{
    return static_cast<unsigned long>(GetTickCount64() - start_tick);
}

LONG WINAPI on_crash(EXCEPTION_POINTERS* info)
{
    std::fprintf(stderr, "host: crashed at %lu ms: exception 0x%08lx at %p\n", elapsed(),
                 info->ExceptionRecord->ExceptionCode, info->ExceptionRecord->ExceptionAddress);
    std::fflush(stderr);
    TerminateProcess(GetCurrentProcess(), 3);
    return EXCEPTION_EXECUTE_HANDLER;
}

// --- script reading -------------------------------------------------------

const char* script_name = "";

int script_error(int line, const char* reason)
{
    std::fprintf(stderr, "%s:%d: %s\n", script_name, line, reason);
    return 0;
}

char* next_word(char** cursor)
{
    char* p = *cursor;
    while (*p == ' ' || *p == '\t') ++p;
    if (*p == '\0') {
        *cursor = p;
        return nullptr;
    }
    char* word = p;
    while (*p != '\0' && *p != ' ' && *p != '\t') ++p;
    if (*p != '\0') *p++ = '\0';
    *cursor = p;
    return word;
}

int parse_long(const char* word, long long low, long long high, long long* value)
{
    if (word == nullptr || *word == '\0') return 0;
    char* end = nullptr;
    long long v = std::strtoll(word, &end, 10);
    if (*end != '\0' || v < low || v > high) return 0;
    *value = v;
    return 1;
}

int parse_presence(const char* word, const char* yes, const char* no, int* present)
{
    if (word == nullptr) return 0;
    if (std::strcmp(word, yes) == 0) {
        *present = 1;
        return 1;
    }
    if (std::strcmp(word, no) == 0) {
        *present = 0;
        return 1;
    }
    return 0;
}

std::int32_t slot_bytes(const unsigned char* bytes)
{
    std::uint32_t v = bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
    return static_cast<std::int32_t>(v);
}

int parse_action(char* text, int line, unsigned long* previous_time, Action* a)
{
    *a = Action{};
    a->line = line;
    char* cursor = text;
    long long value = 0;
    const char* when = next_word(&cursor);
    a->relative = when[0] == '+';
    if (!parse_long(when + a->relative, 0, 3600000, &value))
        return script_error(line, "a line begins with its time in milliseconds (0..3600000, or +N)");
    a->time = static_cast<unsigned long>(value);
    if (!a->relative) {
        if (a->time < *previous_time) return script_error(line, "times never decrease");
        *previous_time = a->time;
    }
    const char* verb = next_word(&cursor);
    if (verb == nullptr) return script_error(line, "an action follows the time");
    while (*cursor == ' ' || *cursor == '\t') ++cursor;
    char* rest = cursor;
    std::snprintf(a->text, sizeof a->text, "%s%s%s", verb, *rest ? " " : "", rest);

    if (std::strcmp(verb, "global") == 0 || std::strcmp(verb, "mission") == 0 || std::strcmp(verb, "objective") == 0) {
        long long index = 0;
        if (verb[0] == 'g') {
            if (!parse_long(next_word(&cursor), 0, kSlotCount - 1, &index))
                return script_error(line, "'global' takes a slot index 0..16001 and a 32-bit integer");
        } else {
            index = verb[0] == 'm' ? kMissionSlot : kObjectiveSlot;
        }
        if (!parse_long(next_word(&cursor), INT32_MIN, INT32_MAX, &value) || next_word(&cursor))
            return script_error(line, "the value is one signed 32-bit integer");
        a->kind = Kind::write_slots;
        a->slot = static_cast<std::uint32_t>(index);
        a->count = 1;
        a->values[0] = static_cast<std::int32_t>(value);
        return 1;
    }
    if (std::strcmp(verb, "code") == 0) {
        unsigned char bytes[8] = {};
        const char* word = next_word(&cursor);
        if (next_word(&cursor)) return script_error(line, "'code' takes one text without spaces");
        if (word != nullptr) {
            std::size_t n = std::strlen(word);
            if (n > 8) return script_error(line, "'code' takes at most 8 bytes");
            std::memcpy(bytes, word, n);
        }
        a->kind = Kind::write_slots;
        a->slot = kCodeSlot;
        a->count = 2;
        a->values[0] = slot_bytes(bytes);
        a->values[1] = slot_bytes(bytes + 4);
        return 1;
    }
    if (std::strcmp(verb, "pause") == 0 || std::strcmp(verb, "menu") == 0 || std::strcmp(verb, "radio-volume") == 0 ||
        std::strcmp(verb, "sfx-volume") == 0) {
        const int flag = verb[0] == 'p' || verb[0] == 'm';
        if (!parse_long(next_word(&cursor), 0, flag ? 1 : 64, &value) || next_word(&cursor))
            return script_error(line, flag ? "this action takes 0 or 1" : "a slider takes 0..64");
        a->kind = Kind::write_bytes;
        a->address = verb[0] == 'p'   ? kUserPause
                     : verb[0] == 'm' ? kMenuActive
                     : verb[0] == 'r' ? kRadioVolume
                                      : kSfxVolume;
        a->byte_count = 1;
        a->bytes[0] = static_cast<unsigned char>(value);
        return 1;
    }
    if (std::strcmp(verb, "game-version") == 0) {
        const char* word = next_word(&cursor);
        if (word == nullptr || (std::strcmp(word, "us10") != 0 && std::strcmp(word, "other") != 0) ||
            next_word(&cursor))
            return script_error(line, "'game-version' takes us10 or other");
        const std::uint32_t signature = word[0] == 'u' ? kUs10Signature : 0u;
        a->kind = Kind::write_bytes;
        a->address = kVersionSignature;
        a->byte_count = 4;
        for (int i = 0; i < 4; ++i) a->bytes[i] = static_cast<unsigned char>(signature >> (8 * i));
        return 1;
    }
    if (std::strcmp(verb, "load") == 0 || std::strcmp(verb, "unload") == 0 || std::strcmp(verb, "exit") == 0) {
        if (next_word(&cursor)) return script_error(line, "this action takes no arguments");
        a->kind = verb[0] == 'l' ? Kind::load : verb[0] == 'u' ? Kind::unload : Kind::exit;
        return 1;
    }
    if (std::strcmp(verb, "expect-module") == 0) {
        if (!parse_presence(next_word(&cursor), "loaded", "unloaded", &a->want_present) || next_word(&cursor))
            return script_error(line, "'expect-module' takes loaded or unloaded");
        a->kind = Kind::expect_module;
        return 1;
    }
    if (std::strcmp(verb, "expect-mutex") == 0) {
        if (!parse_presence(next_word(&cursor), "present", "absent", &a->want_present) || next_word(&cursor))
            return script_error(line, "'expect-mutex' takes present or absent");
        a->kind = Kind::expect_mutex;
        return 1;
    }
    if (std::strcmp(verb, "await-log") == 0 || std::strcmp(verb, "expect-no-log") == 0) {
        if (*rest == '\0') return script_error(line, "this action takes the text a log line begins with");
        a->kind = verb[0] == 'a' ? Kind::await_log : Kind::expect_no_log;
        std::snprintf(a->match, sizeof a->match, "%s", rest);
        return 1;
    }
    if (std::strcmp(verb, "signal") == 0 || std::strcmp(verb, "await-signal") == 0) {
        const char* name = next_word(&cursor);
        if (name == nullptr || next_word(&cursor) || std::strlen(name) > 64)
            return script_error(line, "this action takes one event name (up to 64 bytes)");
        char full[128];
        std::snprintf(full, sizeof full, "%s%s", kEventPrefix, name);
        // Manual reset: once set, it stays set for every host that waits.
        a->event = CreateEventA(nullptr, TRUE, FALSE, full);
        if (a->event == nullptr) return script_error(line, "CreateEventA failed");
        a->kind = verb[0] == 's' ? Kind::signal : Kind::await_signal;
        return 1;
    }
    if (std::strcmp(verb, "expect-audio-device") == 0) {
        if (next_word(&cursor)) return script_error(line, "this action takes no arguments");
        a->kind = Kind::expect_audio_device;
        return 1;
    }
    return script_error(line, "unknown action");
}

int read_script(const char* path)
{
    script_name = path;
    FILE* f = std::fopen(path, "rb");
    if (f == nullptr) return script_error(0, "cannot be read");
    char buffer[512];
    int line = 0;
    unsigned long previous_time = 0;
    int ended = 0;
    int ok = 1;
    while (ok && std::fgets(buffer, sizeof buffer, f)) {
        ++line;
        if (std::strchr(buffer, '\n') == nullptr && !std::feof(f)) {
            ok = script_error(line, "line too long");
            break;
        }
        if (char* hash = std::strchr(buffer, '#')) *hash = '\0';
        std::size_t n = std::strlen(buffer);
        while (n > 0 &&
               (buffer[n - 1] == '\n' || buffer[n - 1] == '\r' || buffer[n - 1] == ' ' || buffer[n - 1] == '\t'))
            buffer[--n] = '\0';
        char* p = buffer;
        while (*p == ' ' || *p == '\t') ++p;
        if (*p == '\0') continue;
        if (ended) {
            ok = script_error(line, "nothing may follow 'exit'");
        } else if (action_count == kMaxActions) {
            ok = script_error(line, "too many actions");
        } else {
            Action* a = &actions[action_count];
            ok = parse_action(p, line, &previous_time, a);
            if (ok) {
                ended = a->kind == Kind::exit;
                ++action_count;
            }
        }
    }
    std::fclose(f);
    if (ok && !ended) ok = script_error(line, "the script ends without 'exit'");
    return ok;
}

// --- running --------------------------------------------------------------

void host_path(char* out, const char* name)
{
    std::snprintf(out, MAX_PATH, "%s%s", host_dir, name);
}

int fail(const Action& a, const char* what)
{
    std::fprintf(stderr, "host: line %d at %lu ms: %s: %s\n", a.line, elapsed(), a.text, what);
    return 0;
}

// Whether some line in the first MiB of the log begins with `prefix`. The DLL
// opens the log for appending with read sharing only, so this reader shares
// writing and never keeps the file open.
int log_has_line(const char* prefix)
{
    char path[MAX_PATH];
    host_path(path, kLogName);
    HANDLE h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return 0;
    static char text[1 << 20];
    DWORD got = 0;
    BOOL ok = ReadFile(h, text, sizeof text - 1, &got, nullptr);
    CloseHandle(h);
    if (!ok) return 0;
    text[got] = '\0';
    std::size_t want = std::strlen(prefix);
    for (const char* line = text; *line != '\0';) {
        if (std::strncmp(line, prefix, want) == 0) return 1;
        const char* end = std::strchr(line, '\n');
        if (end == nullptr) break;
        line = end + 1;
    }
    return 0;
}

int run_action(const Action& a)
{
    switch (a.kind) {
    case Kind::write_slots:
        for (std::uint32_t i = 0; i < a.count; ++i) slots[a.slot + i] = a.values[i];
        return 1;
    case Kind::write_bytes:
        for (std::uint32_t i = 0; i < a.byte_count; ++i) memory_bytes[a.address - memory_first + i] = a.bytes[i];
        return 1;
    case Kind::load: {
        if (load_count == kMaxLoads) return fail(a, "too many loads");
        char path[MAX_PATH];
        host_path(path, kDllName);
        HMODULE module = LoadLibraryA(path);
        if (module == nullptr) {
            char reason[64];
            std::snprintf(reason, sizeof reason, "LoadLibraryA failed, error %lu", GetLastError());
            return fail(a, reason);
        }
        loads[load_count++] = module;
        return 1;
    }
    case Kind::unload:
        if (load_count == 0) return fail(a, "no loaded handle to free");
        if (!FreeLibrary(loads[--load_count])) return fail(a, "FreeLibrary failed");
        return 1;
    case Kind::expect_module:
        if ((GetModuleHandleA(kDllName) != nullptr) != (a.want_present != 0))
            return fail(a, a.want_present ? "the module is not mapped" : "the module is still mapped");
        return 1;
    case Kind::expect_mutex: {
        HANDLE h = OpenMutexA(SYNCHRONIZE, FALSE, kMutexName);
        if (h) CloseHandle(h);
        if ((h != nullptr) != (a.want_present != 0))
            return fail(a, a.want_present ? "no instance holds the mutex" : "an instance holds the mutex");
        return 1;
    }
    case Kind::await_log: {
        const ULONGLONG since = GetTickCount64();
        while (!log_has_line(a.match)) {
            if (GetTickCount64() - since > await_limit_ms) return fail(a, "no such log line within the await limit");
            Sleep(20);
        }
        return 1;
    }
    case Kind::expect_no_log:
        if (log_has_line(a.match)) return fail(a, "such a log line is already there");
        return 1;
    case Kind::signal:
        if (!SetEvent(a.event)) return fail(a, "SetEvent failed");
        return 1;
    case Kind::await_signal:
        if (WaitForSingleObject(a.event, static_cast<DWORD>(await_limit_ms)) != WAIT_OBJECT_0)
            return fail(a, "not signalled within the await limit");
        return 1;
    case Kind::expect_audio_device: {
        if (waveOutGetNumDevs() == 0) return fail(a, "waveOutGetNumDevs reports no device");
        WAVEFORMATEX format{};
        format.wFormatTag = WAVE_FORMAT_PCM;
        format.nChannels = 2;
        format.nSamplesPerSec = 44100;
        format.wBitsPerSample = 16;
        format.nBlockAlign = 4;
        format.nAvgBytesPerSec = 44100 * 4;
        HWAVEOUT device = nullptr;
        MMRESULT r = waveOutOpen(&device, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL);
        if (r != MMSYSERR_NOERROR) {
            char reason[64];
            std::snprintf(reason, sizeof reason, "waveOutOpen failed, result %u", r);
            return fail(a, reason);
        }
        waveOutClose(device);
        return 1;
    }
    case Kind::exit:
        return 1;
    }
    return 0;
}

// The game's addresses must lie inside this image: else the DLL would read
// memory that belongs to nobody (or crash), and every test would prove nothing.
int check_layout()
{
    const std::uintptr_t first = reinterpret_cast<std::uintptr_t>(&game_memory[0]);
    const std::uintptr_t past =
        reinterpret_cast<std::uintptr_t>(&game_memory[sizeof game_memory / sizeof game_memory[0]]);
    const std::uintptr_t need_first = kVersionSignature;
    const std::uintptr_t need_past = kMenuActive + 1u;
    static_assert(kVersionSignature < kScriptGlobals && kScriptGlobals + 4u * kSlotCount <= kMenuActive + 1u,
                  "the signature comes first and the menu flag last");
    if (first > need_first || need_past > past || (kScriptGlobals - first) % 4u != 0) {
        std::fprintf(stderr,
                     "host: game_memory spans %p..%p but the game's addresses need 0x%08llx..0x%08llx;"
                     " link with image base 0x400000 and no dynamic base\n",
                     reinterpret_cast<void*>(first), reinterpret_cast<void*>(past),
                     static_cast<unsigned long long>(need_first), static_cast<unsigned long long>(need_past));
        return 0;
    }
    slots = &game_memory[(kScriptGlobals - first) / 4u];
    memory_bytes = reinterpret_cast<volatile unsigned char*>(game_memory);
    memory_first = first;
    // 1.0 US, unpaused, both sliders at full.
    for (int i = 0; i < 4; ++i)
        memory_bytes[kVersionSignature - first + static_cast<std::uintptr_t>(i)] =
            static_cast<unsigned char>(kUs10Signature >> (8 * i));
    memory_bytes[kCodePause - first] = 0;
    memory_bytes[kUserPause - first] = 0;
    memory_bytes[kMenuActive - first] = 0;
    memory_bytes[kSfxVolume - first] = 64;
    memory_bytes[kRadioVolume - first] = 64;
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    start_tick = GetTickCount64();
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    SetUnhandledExceptionFilter(on_crash);

    if (!check_layout()) return 4;
    if (argc != 2) {
        std::fprintf(stderr, "usage: soundtether_host.exe SCRIPT\n");
        return 2;
    }
    if (!read_script(argv[1])) return 2;
    char limit[16];
    DWORD limit_length = GetEnvironmentVariableA("SOUNDTETHER_HOST_AWAIT_MS", limit, sizeof limit);
    if (limit_length > 0 && limit_length < sizeof limit) {
        long long value = 0;
        if (!parse_long(limit, 1, 600000, &value)) {
            std::fprintf(stderr, "host: SOUNDTETHER_HOST_AWAIT_MS is not 1..600000\n");
            return 2;
        }
        await_limit_ms = static_cast<ULONGLONG>(value);
    }

    DWORD n = GetModuleFileNameA(nullptr, host_dir, sizeof host_dir);
    if (n == 0 || n >= sizeof host_dir) {
        std::fprintf(stderr, "host: cannot read its own path\n");
        return 2;
    }
    for (char* p = host_dir + n; p > host_dir; --p) {
        if (p[-1] == '\\' || p[-1] == '/') {
            *p = '\0';
            break;
        }
    }

    unsigned long previous_end = 0;
    for (int i = 0; i < action_count; ++i) {
        const Action& a = actions[i];
        const unsigned long due = a.relative ? previous_end + a.time : a.time;
        for (unsigned long now = elapsed(); now < due; now = elapsed()) Sleep(due - now);
        std::printf("%6lu ms  %s\n", elapsed(), a.text);
        std::fflush(stdout);
        if (!run_action(a)) return 1;
        previous_end = elapsed();
        if (a.kind == Kind::exit) break;
    }
    std::fflush(stdout);
    return 0;
}
