// The simulated world, all of it in one value: virtual time, the game's
// script globals and memory, two keys, the real folder that stands for the
// game's folder and the disk's own layer over it, fault rules, what the
// simulated Windows has open (files, listings, the instance mutex, MCI
// aliases, waveOut devices, decoder buffers), the sound card's record and an
// account of every call. A new world is one assignment (sim_reset), so
// nothing of a run can leak into the next.
//
// Virtual time moves only when the worker sleeps, so a pass takes no time and
// every timing rule is exact and reproducible.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/platform.h"
#include "platform/sim/sim_audio_format.h"
#include "platform/sim/sim_fault_kinds.h"
#include "platform/sim/sim_host.h"
#include "platform/sim/sim_sound_card.h"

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
    pause,         // the game's user-pause byte
    menu,          // the menu-active byte
    radio_volume,  // the radio slider, 0..64
    sfx_volume,    // the effects slider, 0..64
    game_version,  // number 1: 1.0 US; 0: another version
    fail,
    heal,
    fail_call,  // text: N[:KIND][:persistent]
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
    // waveOut headers prepared or written again while their device still
    // queued them: on Windows the device's queue runs through the header, so
    // the queue is broken and its buffer may be rewritten before it plays.
    int wave_headers_reused_in_queue;
    int live_decoder_buffers;
    // Plain reads of game memory that the game does not map (the plugin
    // must check the version signature before it reads there).
    int unmapped_game_reads;
};

// Calls made against the simulated file system, for tests, benchmarks and
// the simulator's --stats.
struct SimFileCalls {
    std::uint64_t attribute_queries;
    std::uint64_t listings;       // os_find_first
    std::uint64_t listing_steps;  // os_find_next
    std::uint64_t file_opens;
    std::uint64_t file_reads;
    std::uint64_t bytes_read;
    // What finding and opening files costs (the reads are left out).
    std::uint64_t total() const { return attribute_queries + listings + listing_steps + file_opens; }
};

// The sound card's and the memory's share of the platform calls (--stats).
struct SimOtherCalls {
    std::uint64_t mci_commands;
    std::uint64_t waveout_calls;      // open, prepare, write, reset, pause, restart, unprepare, close
    std::uint64_t allocations;        // whole reservations and decoder buffers asked for
    std::uint64_t game_memory_reads;  // the game's memory read so that a fault is caught
};

// The kinds of calls, in --stats order and by its names.
enum class SimCall {
    attribute_queries,
    listings,
    listing_steps,
    file_opens,
    file_reads,
    mci_commands,
    waveout_calls,
    allocations,
    game_memory_reads,
    count,
};

// The countdown fault (sim_countdown.h): the Nth platform call fails, once
// or from then on.
struct SimCountdown {
    int armed;
    std::uint64_t n;  // 1: the first call counted after arming
    int every_kind;   // 1: calls of every kind count; 0: only `kind`
    SimCall kind;
    int persistent;          // 1: every call from the Nth on fails
    std::uint64_t baseline;  // the count when it was armed
    std::uint64_t failed;    // calls it has made fail since it was armed
};

// The MP3 decoder's heap, in bytes (sim_decoder_heap.h).
struct SimDecoderHeap {
    std::size_t live_bytes;
    std::size_t peak_bytes;                        // the most live_bytes has been since the last reset_peak
    std::size_t requests;                          // os_decoder_malloc and os_decoder_realloc calls, refused ones too
    std::size_t last_request;                      // the bytes the last of them asked for
    std::unordered_map<void*, std::size_t> sizes;  // of every live buffer
};

// A file the kernel group has open. Its stream closes with the record.
struct SimOpenFile {
    std::unique_ptr<std::FILE, SimHostFileCloser> stream;  // null: a device or a FIFO, which reads as empty
    std::string windows_path;                              // what fault patterns are matched against
};

// One entry of an open listing: where its name starts in the listing's names.
struct SimFoundEntry {
    std::uint32_t name;
    std::uint32_t attributes;
};

// A listing the kernel group has open: the entries it found, and the next.
// The names are kept packed, each ended by '\0': a folder of thousands of
// files is listed once per stage, and a whole OsDirEntry per file would copy
// a megabyte each time.
struct SimOpenFind {
    std::string names;
    std::vector<SimFoundEntry> entries;
    std::size_t next;
};

// The kernel group's handles: handle = index + 1, a closed slot is empty
// and taken again first.
struct SimKernelHandles {
    std::vector<std::unique_ptr<SimOpenFile>> files;
    std::vector<std::unique_ptr<SimOpenFind>> finds;
};

// A real folder's listing (sim_folders.h).
struct SimFolderListing {
    bool exists;                                  // the folder could be read
    std::vector<SimFolderEntry> entries;          // sorted by name ignoring case; "." and ".." included
    std::unordered_map<std::string, int> exact;   // name -> index
    std::unordered_map<std::string, int> folded;  // lower-case name -> first index
};

// Listings of the real folders (sim_folders.h): the ones kept during a run,
// and the one read last when none are kept.
struct SimListings {
    bool keep;
    std::unordered_map<std::string, SimFolderListing> kept;
    SimFolderListing fresh;
};

// Measurements of sound files (sim_audio_file.h), each made once.
constexpr std::size_t kSimMeasuredSlots = 64;

// An MP3 measured, known by its size and the FNV-1a hash of its bytes.
struct SimMeasuredMp3 {
    std::uint64_t hash;
    std::size_t size;  // 0: an empty slot (no MP3 has 0 bytes)
    SimAudioFile file;
};

// Measuring an MP3 decodes it whole, and a mission opens the same few files
// again and again: the last results are kept in a fixed table, replaced in
// rotation.
struct SimMeasuredMp3s {
    SimMeasuredMp3 slots[kSimMeasuredSlots];
    std::size_t next;
};

// A file measured, known by its identity on the host, its size and its last
// write (and its path: a host may give no identity).
struct SimMeasuredFile {
    bool known;
    std::string path;
    std::uint64_t volume;
    std::uint64_t index;
    std::uint64_t size;
    std::int64_t modified_ns;
    SimAudioFile file;
};

struct SimMeasuredFiles {
    SimMeasuredFile slots[kSimMeasuredSlots];
    std::size_t next;
    // Measurements handed in by whoever already read the file (the authors'
    // check), by real path.
    std::map<std::string, SimAudioFile> remembered;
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

    std::string game_dir;           // real folder standing for the game's folder (never written)
    SimPrivateFolder layer;         // the simulated disk's own folder above it; none until a write
    std::set<std::string> removed;  // paths below game_dir, folded, that the run removed
    std::string exe_path;           // Windows path of the game executable
    std::string windows_dir;        // exe_path up to and including its last separator

    // What the world needs of the core it stands under, handed in by whoever
    // composes the two (the simulator's command line, a test's fixture): the
    // world never reaches up for it.
    // The script globals that mission, objective and code events write.
    std::uint32_t mission_global = 409;
    std::uint32_t objective_global = 9903;
    std::uint32_t code_global = 9905;
    // The worker's running flag, which the end event clears as the DLL's
    // unload does; null: nothing to clear.
    volatile std::int32_t* running_flag;
    // How long a press holds its key: one poll interval of the worker, read
    // when the press is applied; null: 50 ms.
    const std::int32_t* press_hold_ms;

    std::vector<SimEvent> events;  // sorted by time, in file order within a time
    std::size_t next_event;
    int ended;  // the end event has been applied

    std::vector<SimFaultRule> faults;  // sim_faults.h
    SimCountdown countdown;            // sim_countdown.h

    SimKernelHandles kernel;          // files and listings open
    SimListings listings;             // sim_folders.h
    SimSoundCard sound;               // sim_multimedia.h
    SimSoundDrivers drivers;          //   and what its drivers hold open
    SimDecoderHeap decoder_heap;      // sim_decoder_heap.h
    SimMeasuredFiles measured_files;  // sim_audio_file.h
    SimMeasuredMp3s measured_mp3s;    //   (kept from world to world: see sim_reset)

    SimAccounting accounting;
    SimFileCalls file_calls;
    SimOtherCalls other_calls;

    // Progress of a long replay on standard error ("replaying 120 of 3600 s"),
    // at most four times a second; end_ms is the scenario's end.
    int show_progress;
    std::uint64_t progress_end_ms;
    std::chrono::steady_clock::time_point progress_shown;

    int trace_to_stdout;
    int capture_trace;
    std::string trace;  // "<time>\t<line>\n" for every line written, when captured
    // A real file that every log line is also appended to (--log); empty: none.
    std::string log_copy_path;
};

extern SimWorld sim;
