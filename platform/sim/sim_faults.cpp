#include "platform/sim/sim_faults.h"

#include <algorithm>
#include <cstdlib>

#include "platform/sim/sim_world.h"

namespace {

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
static_assert(sizeof kFaults / sizeof kFaults[0] == static_cast<std::size_t>(SimFault::count),
              "one entry per fault kind");

const char* base_name(const char* path)
{
    const char* base = path;
    for (const char* p = path; *p != '\0'; ++p)
        if (*p == '\\' || *p == '/') base = p + 1;
    return base;
}

}  // namespace

const SimFaultInfo& sim_fault_info(SimFault kind)
{
    return kFaults[static_cast<int>(kind)];
}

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

void sim_fail(SimFault kind, const std::string& pattern)
{
    sim.faults.push_back(SimFaultRule{kind, pattern});
}

void sim_heal(SimFault kind, const std::string& pattern)
{
    sim.faults.erase(std::remove_if(sim.faults.begin(), sim.faults.end(),
                                    [&](const SimFaultRule& r) { return r.kind == kind && r.pattern == pattern; }),
                     sim.faults.end());
}

void sim_heal()
{
    sim.faults.clear();
}

bool sim_fault_active(SimFault kind, const char* path)
{
    for (const SimFaultRule& rule : sim.faults) {
        if (rule.kind != kind) continue;
        if (!sim_fault_info(kind).takes_pattern) return true;
        if (path && sim_glob_match(rule.pattern.c_str(), base_name(path))) return true;
    }
    return false;
}

bool sim_fault_takes_bytes(SimFault kind)
{
    return kind == SimFault::decoder_alloc_above;
}

bool sim_fault_active_above(SimFault kind, std::uint64_t size)
{
    for (const SimFaultRule& rule : sim.faults) {
        if (rule.kind != kind) continue;
        // The scenario reader lets only decimal byte counts through.
        if (size > std::strtoull(rule.pattern.c_str(), nullptr, 10)) return true;
    }
    return false;
}
