// The simulated world behind the platform layer: virtual time, the game's
// script globals, two keys, a real folder that stands for the game's folder,
// fault rules and an account of everything opened and allocated.
//
// Virtual time moves only when the worker sleeps, so a pass takes no time and
// every timing rule is exact and reproducible.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/sim/sim_disk.h"
#include "platform/sim/sim_faults.h"

constexpr std::uint32_t kSimGlobalCount = 16002;  // slots 0 to 16001

// The game's state beyond the script globals, where GTA San Andreas 1.0 US
// keeps it: the version signature (a 32-bit value), the timer's pause bytes
// and the front-end menu's active flag and volume sliders (0..64).
constexpr std::uint32_t kSimVersionSignatureAddress = 0x0082457Cu;
constexpr std::uint32_t kSimUs10Signature = 0x94BFu;
constexpr std::uint32_t kSimOtherSignature = 0x00000000u;
constexpr std::uint32_t kSimCodePauseAddress = 0x00B7CB48u;
constexpr std::uint32_t kSimUserPauseAddress = 0x00B7CB49u;
constexpr std::uint32_t kSimSfxVolumeAddress = 0x00BA6797u;
constexpr std::uint32_t kSimRadioVolumeAddress = 0x00BA6798u;
constexpr std::uint32_t kSimMenuActiveAddress = 0x00BA67A4u;

enum class SimEventKind {
    mission,
    objective,
    code,
    global,
    keydown,
    keyup,
    press,
    put,
    remove,
    pause,          // the game's user-pause byte
    menu,           // the menu-active byte
    radio_volume,   // the radio slider, 0..64
    sfx_volume,     // the effects slider, 0..64
    game_version,   // number 1: 1.0 US; 0: another version
    fail,
    heal,
    fail_call,      // text: N[:KIND][:persistent]
    end,
};

struct SimEvent {
    std::uint64_t time_ms;
    SimEventKind kind;
    std::int64_t number;   // value, or the global's index
    std::int64_t number2;  // a global's value
    int key;               // kKeyF10 or kKeyF11
    std::string text;      // code text, path in the game folder, or fault pattern
    std::string source;    // put: real path of the source file, or empty
    SimFault fault;        // fail, heal
    bool heal_all;         // heal with no rule
    int line;              // line in the scenario file
};

// What the world has open or allocated right now; a clean run ends at zero.
struct SimAccounting {
    int open_files;
    int open_finds;
    int live_allocations;
    int open_mutexes;
    int open_mci_aliases;
    int open_wave_devices;
    // waveOut headers still prepared when their device closed: each is a
    // buffer Windows keeps locked for good.
    int prepared_wave_headers_at_close;
    int live_decoder_buffers;
    // Plain reads of game memory that the game does not map (the plugin
    // must check the version signature before it reads there).
    int unmapped_game_reads;
};

// Calls made against the simulated file system, for tests, benchmarks and
// the simulator's --stats.
struct SimFileCalls {
    std::uint64_t attribute_queries;
    std::uint64_t listings;        // os_find_first
    std::uint64_t listing_steps;   // os_find_next
    std::uint64_t file_opens;
    std::uint64_t file_reads;
    std::uint64_t bytes_read;
    // What finding and opening files costs (the reads are left out).
    std::uint64_t total() const { return attribute_queries + listings + listing_steps + file_opens; }
};

// The sound card's and the memory's share of the platform calls (--stats).
struct SimOtherCalls {
    std::uint64_t mci_commands;
    std::uint64_t waveout_calls;  // open, prepare, write, reset, pause, restart, unprepare, close
    std::uint64_t allocations;    // whole reservations and decoder buffers asked for
    std::uint64_t game_memory_reads;  // the game's memory read so that a fault is caught
};

struct SimWorld {
    std::uint32_t start_tick;
    std::uint64_t now_ms;  // virtual time since load

    std::int32_t globals[kSimGlobalCount];
    // The rest of the game's memory that the plugin may read, byte by byte;
    // an address not held here is not mapped.
    std::map<std::uint32_t, std::uint8_t> game_bytes;
    int key_f10;
    int key_f11;

    std::string game_dir;      // real folder standing for the game's folder (never written)
    std::string layer_dir;     // the simulated disk's private folder above it; empty until a write
    std::set<std::string> removed;  // paths below game_dir, folded, that the run removed
    std::string exe_path;      // Windows path of the game executable
    std::string windows_dir;   // exe_path up to and including its last separator

    // What the world needs of the core it stands under, handed in by whoever
    // composes the two (the simulator's command line, a test's fixture): the
    // world never reaches up for it.
    // The script globals that mission, objective and code events write.
    std::uint32_t mission_global;
    std::uint32_t objective_global;
    std::uint32_t code_global;
    // The worker's running flag, which the end event clears as the DLL's
    // unload does; null: nothing to clear.
    volatile std::int32_t* running_flag;
    // How long a press holds its key: one poll interval of the worker, read
    // when the press is applied; null: 50 ms.
    const std::int32_t* press_hold_ms;

    std::vector<SimEvent> events;  // sorted by time, in file order within a time
    std::size_t next_event;
    int ended;  // the end event has been applied

    std::vector<SimFaultRule> faults;

    SimAccounting accounting;
    SimFileCalls file_calls;
    SimOtherCalls other_calls;

    // Progress of a long replay on standard error ("replaying 120 of 3600 s"),
    // at most four times a second; end_ms is the scenario's end.
    int show_progress;
    std::uint64_t progress_end_ms;

    int trace_to_stdout;
    int capture_trace;
    std::string trace;  // "<time>\t<line>\n" for every line written, when captured
    // A real file that every log line is also appended to (--log); empty: none.
    std::string log_copy_path;
};

extern SimWorld sim;

// A fresh world: time 0 at start_tick, every global 0, the game 1.0 US,
// unpaused, both sliders at 64, keys up, no events, no faults, nothing open,
// the disk's layer empty. game_dir is a real folder; exe_path a Windows path.
void sim_reset(const std::string& game_dir, const std::string& exe_path, std::uint32_t start_tick);

// Applies every event due at or before time_ms, in order, then sets the
// virtual time to time_ms. Never moves time backwards.
void sim_advance_to(std::uint64_t time_ms);

// Writes one script global; out-of-range indices are ignored.
void sim_set_global(std::uint32_t index, std::int32_t value);
// Writes the 8 code bytes at slot `index`: the text's bytes, then zeros.
void sim_set_code_text(std::uint32_t index, const std::string& text);

// Writes (and maps) one byte of the game's memory.
void sim_set_game_byte(std::uint32_t address, std::uint8_t value);
// The version signature of 1.0 US (us10 1) or of another version (0).
void sim_set_game_version(int us10);

// Closes every file and listing handle the kernel group still holds.
void sim_kernel_reset();
