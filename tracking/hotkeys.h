// F10 previews the mission's first music cue on a channel of its own; F11
// logs the game's live values. Both act on the pass in which the key goes down.
#pragma once

#include <cstdint>

// 1 from a successful F10 start until the preview is stopped or has ended.
extern std::int32_t preview_on;

void reset_hotkeys();

// Main-loop step 1: the F10 key's bit now and in the previous pass.
void f10_hotkey_check(int down_now, int down_before);

// Main-loop step 2, right after the mission flag is read.
void preview_auto_off_check(std::int32_t mission_flag);

// Main-loop step 4, with the values this pass read.
void f11_hotkey_check(int down_now, int down_before, std::int32_t mission_flag,
                      std::int32_t objective);
