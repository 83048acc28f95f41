#include "director/stage_dispatch.h"

#include "runtime/log.h"
#include "runtime/settings.h"
#include "tracking/mission_tracker.h"

void dispatch_stage(std::int32_t stage, std::uint32_t now)
{
    (void)stage;
    stage_retry.cue_started = 0;
    if (stage_retry.attempts == 0) log_line("TRACK NOT YET FOUND: queued bounded retry");
    stage_retry.attempts += 1;
    stage_retry.next_attempt_tick = now + static_cast<std::uint32_t>(settings.RetryIntervalMs);
}
