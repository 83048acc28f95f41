// The only reader of the game's memory: three script globals that DYOM
// missions keep up to date, and on GTA San Andreas 1.0 US the game's pause
// and volume sliders. It reads; it never writes.
#pragma once

#include <cstdint>

// The signed 32-bit value of script global `index`.
std::int32_t read_script_global(std::uint32_t index);

// Reads the code text at the CodeGlobal slot: "SD" + "/" or "\" + five ASCII
// letters or digits, "ABCDE" excepted. Returns 1 with the five characters and
// a terminator in out (at least 6 bytes); 0 otherwise. The five bytes are
// copied before they are checked, so a refused code still leaves them in out.
int read_mission_code(char* out);

// The game's pause and volume sliders as the menu sets them.
struct GameControls {
    std::int32_t paused;        // 1 while the player has paused the game or its menu is open
    std::int32_t radio_volume;  // the radio slider, 0..64
    std::int32_t sfx_volume;    // the effects slider, 0..64
};

// 1 when the running executable is GTA San Andreas 1.0 US, known by its
// version signature. The signature is read in a way that cannot fault, so
// any other executable simply gives 0.
int game_is_us10();

// The pause flags and the sliders. Only after game_is_us10 gave 1: these are
// plain reads at 1.0 US addresses. A slider byte above 64 counts as 64.
GameControls read_game_controls();
