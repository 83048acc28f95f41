// F11 logs the game's live values: one line for an author or a player to
// tell what the game shows, on the pass in which the key goes down.
#pragma once

#include <cstdint>

// Main-loop step 4, with the values this pass read.
void f11_hotkey_check(int down_now, int down_before, std::int32_t mission_flag, std::int32_t objective);
