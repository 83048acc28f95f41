/*
 * Keeps the active fault rules in sim.faults and answers whether one applies to an operation.
 * sim_fail appends to the list, sim_heal takes from it, and both queries scan it until a rule
 * fits.
 */
#include "platform/sim/sim_faults.h"

#include <algorithm>
#include <cstdlib>

#include "platform/sim/sim_state.h"

namespace {

// The part after the last slash of either kind: "music\a.mp3" gives "a.mp3".
const char* base_name(const char* path)
{
    const char* base = path;
    for (const char* p = path; *p != '\0'; ++p)
        if (*p == '\\' || *p == '/') base = p + 1;
    return base;
}

}  // namespace

void sim_fail(SimFault kind, const std::string& pattern)
{
    sim.faults.push_back(SimFaultRule{kind, pattern});
}

void sim_heal(SimFault kind, const std::string& pattern)
{
    // Patterns are compared as text, so healing "*.mp3" leaves a rule for "*.MP3"; equal rules go
    // together.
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
        // Without a path, a pattern rule does not apply.
        if (path && sim_glob_match(rule.pattern.c_str(), base_name(path))) return true;
    }
    return false;
}

bool sim_fault_active_above(SimFault kind, std::uint64_t size)
{
    for (const SimFaultRule& rule : sim.faults) {
        // A count of 4096 lets 4096 bytes pass and refuses 4097.
        if (rule.kind != kind) continue;
        // The scenario reader lets only decimal byte counts through.
        if (size > std::strtoull(rule.pattern.c_str(), nullptr, 10)) return true;
    }
    return false;
}
