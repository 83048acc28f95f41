// The only reader of the game's memory: three script globals that DYOM
// missions keep up to date. It reads; it never writes.
#pragma once

#include <cstdint>

// The signed 32-bit value of script global `index`.
std::int32_t read_script_global(std::uint32_t index);

// Reads the code text at the CodeGlobal slot: "SD" + "/" or "\" + five ASCII
// letters or digits, "ABCDE" excepted. Returns 1 with the five characters and
// a terminator in out (at least 6 bytes); 0 otherwise. The five bytes are
// copied before they are checked, so a refused code still leaves them in out.
int read_mission_code(char* out);
