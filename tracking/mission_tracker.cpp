#include "tracking/mission_tracker.h"

#include "runtime/settings.h"

MissionTracker tracker;
StageRetry stage_retry;

void reset_tracker()
{
    tracker = MissionTracker{};
    tracker.first_objective = -1;
    tracker.stage_offset = settings.ObjectiveOffset;
    tracker.current_stage = -1;
    tracker.rollback_stage = -1;
    stage_retry = StageRetry{};
}

void tracker_step(std::int32_t mission_flag, std::int32_t objective)
{
    (void)mission_flag;
    (void)objective;
}
