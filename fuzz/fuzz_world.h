// What every fuzz target shares: a game folder of its own, a fresh simulated
// process for each input (so an input behaves the same alone as in a run),
// and checks that abort, so libFuzzer keeps the input, when what must hold
// does not.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The real folder that stands for the game's folder, made on first use in
// the system's temporary folder and removed at exit.
const std::string& fuzz_game_dir();

// A clean simulated process: no events, no faults, nothing open, every
// record at its value at load, the process paths built, no log file yet.
void fuzz_fresh_process(std::uint32_t start_tick = 1000000);

// Writes bytes to a file under the game folder (folders made as needed) and
// returns its Windows path.
std::string fuzz_put(const std::string& relative, const std::uint8_t* data, std::size_t size);

// An 8000 Hz mono 8-bit PCM WAV of `frames` frames: a square tone, or
// silence.
std::string fuzz_wav(std::uint32_t frames, bool tone);

// Aborts with a message naming `when` unless problem is empty.
void fuzz_require(const std::string& problem, const char* when);

// Plays nothing more: polls every channel until `channel_active` reads 0 or
// `polls` polls have passed, moving virtual time by `step_ms` before each;
// checks the channels after every poll.
void fuzz_poll_until_idle(const volatile std::int32_t* channel_active, int polls, std::uint64_t step_ms);
