// The kinds of fault the simulated platform can be made to show (sim_faults.h
// applies them), with their names as scenarios and `soundtether-sim faults`
// spell them.
#pragma once

#include <string>

enum class SimFault {
    log,             // the log file cannot be opened
    mutex,           // the instance mutex cannot be created
    mutex_exists,    // the instance mutex already exists (another instance)
    file_open,       // PATTERN: files cannot be opened for reading
    file_size,       // PATTERN: the size query fails
    file_read,       // PATTERN: reads fail
    file_seek,       // PATTERN: seeks fail
    alloc,           // whole-reservation allocations fail
    mci_open,        // PATTERN: every MCI open of a matching file fails
    mci_typed_open,  // PATTERN: only the open that names a driver type fails
    mci_play,        // play commands fail
    mci_status,      // status commands fail
    setaudio,        // volume commands fail
    waveout_open,
    waveout_prepare,
    waveout_write,
    decoder_alloc,  // the MP3 decoder cannot obtain its sample buffer
    mci_pause,      // MCI pause commands fail
    mci_resume,     // MCI resume commands fail
    waveout_pause,
    waveout_restart,
    game_memory,          // the game's memory beyond the script globals is not mapped
    listing,              // PATTERN: folders cannot be listed (matched against the folder's name)
    decoder_alloc_above,  // BYTES: the decoder heap refuses anything larger
    count,
};

struct SimFaultInfo {
    const char* name;
    bool takes_pattern;
    const char* meaning;
};

struct SimFaultRule {
    SimFault kind;
    std::string pattern;  // empty when the rule takes none
};

// The rule's name, whether it takes a pattern, and what it does.
const SimFaultInfo& sim_fault_info(SimFault kind);

// Finds a rule by name; false when unknown.
bool sim_fault_by_name(const std::string& name, SimFault* kind);

// True for the rules whose argument is a number of bytes, not a file-name
// pattern (it is kept in the rule's pattern text).
bool sim_fault_takes_bytes(SimFault kind);
