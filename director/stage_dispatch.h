// Turns one stage number into the starts and stops that its cue files name.
#pragma once

#include <cstdint>

// One attempt for the stage; the outcome is left in stage_retry and the log.
void dispatch_stage(std::int32_t stage, std::uint32_t now);
