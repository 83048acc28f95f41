/*
 * Links each fault kind to its spelled name and meaning through one constant table whose row
 * number is the enum's value. A kind is looked up by plain index; a name is looked up by a scan
 * whose row number is cast back to the kind. Nothing here changes at run time, so the calls may
 * come in any order.
 */
#include "platform/sim/sim_fault_kinds.h"

#include <cstddef>

namespace {

// Position is the only link to the enum: "mutex-exists" is row 2 because SimFault::mutex_exists is
// 2. A kind added in the middle of the enum needs its row at the same place.
constexpr SimFaultInfo kFaults[] = {
    {"log", false, "the log file cannot be opened"},
    {"mutex", false, "the instance mutex cannot be created"},
    {"mutex-exists", false, "the instance mutex already exists (another instance runs)"},
    {"file-open", true, "files whose name matches cannot be opened for reading"},
    {"file-size", true, "the size query of a matching file fails"},
    {"file-read", true, "reads of a matching file fail"},
    {"file-seek", true, "seeks in a matching file fail"},
    {"alloc", false, "whole-reservation allocations fail"},
    {"mci-open", true, "every MCI open of a matching file fails, with and without a driver type"},
    {"mci-typed-open", true, "the MCI open of a matching file that names a driver type fails"},
    {"mci-play", false, "MCI play commands fail"},
    {"mci-status", false, "MCI status commands fail"},
    {"setaudio", false, "MCI volume commands fail"},
    {"waveout-open", false, "waveOutOpen fails"},
    {"waveout-prepare", false, "waveOutPrepareHeader fails"},
    {"waveout-write", false, "waveOutWrite fails"},
    {"decoder-alloc", false, "the MP3 decoder cannot obtain its sample buffer"},
    {"mci-pause", false, "MCI pause commands fail"},
    {"mci-resume", false, "MCI resume commands fail"},
    {"waveout-pause", false, "waveOutPause fails"},
    {"waveout-restart", false, "waveOutRestart fails"},
    {"game-memory", false,
     "the game's memory beyond the script globals is not mapped (an executable other than 1.0 US)"},
    {"listing", true, "folders whose name matches cannot be listed (their files can still be found by name)"},
    {"decoder-alloc-above", true, "the MP3 decoder's heap refuses any block larger than BYTES (memory runs short)"},
};
// Checks the number of rows only; their order must be kept by hand.
static_assert(sizeof kFaults / sizeof kFaults[0] == static_cast<std::size_t>(SimFault::count),
              "one entry per fault kind");

}  // namespace

const SimFaultInfo& sim_fault_info(SimFault kind)
{
    // Not range-checked: the kind must be below SimFault::count.
    return kFaults[static_cast<int>(kind)];
}

// The whole name must match, case included; *kind is left as it was when none does.
bool sim_fault_by_name(const std::string& name, SimFault* kind)
{
    for (int i = 0; i < static_cast<int>(SimFault::count); ++i) {
        if (name == kFaults[i].name) {
            *kind = static_cast<SimFault>(i);
            return true;
        }
    }
    return false;
}

bool sim_fault_takes_bytes(SimFault kind)
{
    // This kind has takes_pattern set in the table too, because its number travels as pattern
    // text.
    return kind == SimFault::decoder_alloc_above;
}
