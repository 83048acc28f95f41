// The countdown fault: the Nth platform call fails, once or from then on.
//
// It counts the calls where --stats counts them (sim.file_calls and
// sim.other_calls), so the number a clean run's --stats shows is the range a
// sweep of N covers. Each counting point asks sim_call_fails right after its
// count; a call that answers nothing the plugin could act on (a close, a
// reset, an unprepare) is counted but never asks, so it always does its work.
#pragma once

#include <cstdint>
#include <string>

#include "platform/sim/sim_state.h"  // SimCall, SimCountdown: sim.countdown

// The --stats name of a kind ("file_opens"); false from the lookup when unknown.
const char* sim_call_name(SimCall kind);
bool sim_call_by_name(const std::string& name, SimCall* kind);

// Calls of one kind made so far in this run, as --stats counts them.
std::uint64_t sim_call_count(SimCall kind);
// Calls of every kind made so far in this run (the sum of the above).
std::uint64_t sim_call_total();

// Reads "N[:KIND][:persistent]" (N from 1); false, with *error saying why,
// when the text is not one.
bool sim_countdown_parse(const std::string& text, SimCountdown* spec, std::string* error);

// Arms the countdown from the calls made so far; replaces any armed one.
void sim_countdown_arm(const SimCountdown& spec);
// Arms it from text that sim_countdown_parse accepted.
void sim_countdown_arm_text(const std::string& text);
void sim_countdown_disarm();

// The hook at a counting point, after its count: true when this call fails.
bool sim_call_fails(SimCall kind);
// The hook of mciSendString: a "close" never fails (Windows frees the device
// whatever its driver answers), every other command as sim_call_fails.
bool sim_mci_call_fails(const char* command);
