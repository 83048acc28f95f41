// F10 previews the mission's first music cue on a channel of its own, so an
// author can try a sound folder without playing the mission. It acts on the
// pass in which the key goes down.
#pragma once

#include <cstdint>

// Main-loop step 1: the F10 key's bit now and in the previous pass. code is
// the tracker's settled code (empty before a mission settles one), which
// the lookup uses in "AUTO".
void f10_hotkey_check(int down_now, int down_before, const char* code);

// Main-loop step 2, right after the mission flag is read.
void preview_auto_off_check(std::int32_t mission_flag);
