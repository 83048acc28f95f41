// Fault rules: any operation of the simulated platform can be made to fail on
// demand, by kind and, for file operations, by file-name pattern. The rules
// live in the world (sim.faults) and change only through sim_fail and sim_heal.
#pragma once

#include <cstdint>
#include <string>

#include "platform/sim/sim_fault_kinds.h"
#include "platform/sim/sim_names.h"

// Adds a rule: from now on operations of this kind fail (for a rule that
// takes a pattern, on files whose name matches it; for one that takes
// bytes, requests larger than the number in it).
void sim_fail(SimFault kind, const std::string& pattern = std::string());

// Removes the rules of this kind with this pattern; with no rule named,
// every rule.
void sim_heal(SimFault kind, const std::string& pattern = std::string());
void sim_heal();

// True when an active rule of this kind applies. For pattern rules, path is
// the file the operation concerns; its base name is matched, without regard
// to case, against the pattern with * and ?.
bool sim_fault_active(SimFault kind, const char* path = nullptr);

// True when an active rule of this kind (one that takes bytes) refuses a
// request of `size` bytes: its byte count is smaller.
bool sim_fault_active_above(SimFault kind, std::uint64_t size);
