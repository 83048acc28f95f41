// The simulated world behind the platform layer (its state is one value,
// sim_state.h): a fresh world, the scenario's events applied as virtual time
// moves, and the game's script globals and memory written.
#pragma once

#include <cstdint>
#include <string>

#include "platform/sim/sim_disk.h"
#include "platform/sim/sim_faults.h"
#include "platform/sim/sim_state.h"

// A fresh world, by one assignment: time 0 at start_tick, every global 0,
// the game 1.0 US, unpaused, both sliders at 64, keys up, no events, no
// faults, nothing open (the old world's files closed, its disk layer
// deleted). game_dir is a real folder; exe_path a Windows path.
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
