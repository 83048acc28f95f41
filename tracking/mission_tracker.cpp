#include "tracking/mission_tracker.h"

#include "runtime/log.h"
#include "runtime/plugin_clock.h"
#include "runtime/settings.h"
#include "runtime/text.h"
#include "tracking/game_state.h"
#include "tracking/tracking_state.h"

namespace {

constexpr std::uint32_t kCodeFallbackDelayMs = 2500;
constexpr std::uint32_t kInvalidWarnIntervalMs = 2000;
constexpr std::uint32_t kRollbackDebounceMs = 450;
constexpr std::int32_t kHighestObjective = 16384;
constexpr std::int32_t kLowestStage = 1;
constexpr std::int32_t kHighestStage = 16384;
constexpr unsigned kEventLineCapacity = 128;

// Where a tick of 0 means "not set", a real tick of 0 is kept as 1.
std::uint32_t nonzero_tick(std::uint32_t t)
{
    return t == 0 ? 1u : t;
}

// Milliseconds from `since` to `now`, modulo 2^32. A tick kept as 1 for a
// real 0 lies one millisecond ahead of the pass that set it; that counts as
// no time at all rather than as 49 days.
std::uint32_t elapsed_ms(std::uint32_t now, std::uint32_t since)
{
    const std::uint32_t elapsed = now - since;
    return elapsed == 0xFFFFFFFFu ? 0u : elapsed;
}

// 1 when `now` has reached `due`. Compared as a signed distance so that a
// due tick on the far side of the 2^32 wrap is neither reached early nor
// pushed out by 49 days.
int tick_reached(std::uint32_t now, std::uint32_t due)
{
    return static_cast<std::int32_t>(now - due) >= 0 ? 1 : 0;
}

void reset_mission()
{
    tracking.tracker.current_stage = -1;
    tracking.tracker.stage_active = 0;
    tracking.tracker.stage_code[0] = '\0';
    tracking.tracker.settled_code[0] = '\0';
    tracking.tracker.pending_code[0] = '\0';
    tracking.tracker.mission_end_tick = 0;
    tracking.tracker.mission_detect_tick = 0;
    tracking.tracker.code_change_tick = 0;
    tracking.tracker.offset_decided = 0;
    tracking.tracker.stage_offset = settings.ObjectiveOffset;
    tracking.tracker.first_objective = -1;
    tracking.tracker.zero_objective_seen = 0;
    tracking.tracker.rollback_stage = -1;
    tracking.tracker.rollback_tick = 0;
    // cue_started stays: nothing reads it until the next stage sets it.
    tracking.retry.attempts = 0;
    tracking.retry.next_attempt_tick = 0;
    tracking.retry.stage_start_tick = 0;
}

void step_without_mission(TrackerDecision* decision)
{
    if (tracking.tracker.stage_active) {
        const std::uint32_t t = plugin_ticks();
        if (tracking.tracker.mission_end_tick == 0) tracking.tracker.mission_end_tick = nonzero_tick(t);
        // The flag often drops for a moment (cutscenes, loading); audio plays on.
        if (elapsed_ms(t, tracking.tracker.mission_end_tick) < static_cast<std::uint32_t>(settings.MissionEndGraceMs))
            return;
        decision->stop_all = 1;
        log_line("MISSION ENDED: ALL AUDIO STOPPED");
        reset_mission();
        return;
    }
    // A mission that never reached a stage has nothing playing to stop.
    if (tracking.tracker.mission_detect_tick != 0) reset_mission();
}

// The code this pass tracks, into candidate (8 bytes). 0 means wait.
int choose_candidate(std::uint32_t t, char* candidate)
{
    if (settings.Code[0] == '\0') return 1;
    if (text_equal(settings.Code, "AUTO")) {
        char code[kCodeTextCapacity] = {};
        if (read_mission_code(code)) {
            copy_text(candidate, kCodeTextCapacity, code);
            return 1;
        }
        // The game writes the code a little after the mission starts.
        if (elapsed_ms(t, tracking.tracker.mission_detect_tick) < kCodeFallbackDelayMs) return 0;
        if (!is_mission_code(settings.FallbackCode)) return 0;
        copy_text(candidate, kCodeTextCapacity, settings.FallbackCode);
        return 1;
    }
    copy_text(candidate, kCodeTextCapacity, settings.Code);
    return 1;
}

void note_code_change(std::uint32_t t, const char* candidate, std::int32_t objective, TrackerDecision* decision)
{
    copy_text(tracking.tracker.pending_code, kCodeTextCapacity, candidate);
    tracking.tracker.code_change_tick = t;
    if (!tracking.tracker.stage_active || text_equal(candidate, tracking.tracker.stage_code)) return;

    decision->stop_all = 1;
    log_pair("MISSION CODE SWITCH: ", candidate);
    tracking.tracker.current_stage = -1;
    tracking.tracker.offset_decided = 0;
    tracking.retry.next_attempt_tick = 0;
    tracking.tracker.first_objective = objective;
    tracking.tracker.zero_objective_seen = objective == 0 ? 1 : 0;
}

void choose_offset(const char* candidate)
{
    // Read now rather than at start-up, so an edited entry counts from the
    // next mission without a restart.
    const std::int32_t configured = lookup_mission_offset(candidate);
    const char* message;
    if (configured >= 0 && configured <= 5) {
        tracking.tracker.stage_offset = configured;
        message = "SYNC: per-mission objective offset applied";
    } else if (settings.AutoAlignFirstObjective == 0) {
        tracking.tracker.stage_offset = settings.ObjectiveOffset;
        message = "SYNC: automatic alignment disabled; configured offset applied";
    } else if (tracking.tracker.zero_objective_seen == 1) {
        tracking.tracker.stage_offset = 1;
        message = "SYNC: observed objective 0; using zero-based DYOM numbering (+1)";
    } else if (tracking.tracker.first_objective == 1) {
        tracking.tracker.stage_offset = 0;
        message = "SYNC: first objective observed as 1; no offset (prevents +1 mismatch)";
    } else {
        tracking.tracker.stage_offset = settings.ObjectiveOffset;
        message = "SYNC: joined mission after objective 1; using configured default (override per mission if needed)";
    }
    tracking.tracker.offset_decided = 1;
    log_line(message);
}

int stage_in_range(std::int32_t stage)
{
    return stage >= kLowestStage && stage <= kHighestStage ? 1 : 0;
}

void log_objective_event(std::int32_t stage, std::int32_t objective, const char* candidate)
{
    char line[kEventLineCapacity];
    copy_text(line, sizeof line, "OBJECTIVE EVENT stage=");
    append_decimal(line, sizeof line, stage);
    append_text(line, sizeof line, " raw=");
    append_decimal(line, sizeof line, objective);
    append_text(line, sizeof line, " mission=");
    append_text(line, sizeof line, candidate);
    log_line(line);
}

void step_with_mission(std::int32_t objective, TrackerDecision* decision)
{
    tracking.tracker.mission_end_tick = 0;
    const std::uint32_t t = plugin_ticks();

    if (tracking.tracker.mission_detect_tick == 0) {
        tracking.tracker.mission_detect_tick = nonzero_tick(t);
        log_line("MISSION DETECTED: waiting for mission code and stable objective");
    }

    if (objective >= 0 && objective <= kHighestObjective) {
        if (tracking.tracker.first_objective < 0) tracking.tracker.first_objective = objective;
        if (objective == 0) tracking.tracker.zero_objective_seen = 1;
    }

    char candidate[kCodeTextCapacity] = {};
    if (!choose_candidate(t, candidate)) return;

    if (!text_equal(candidate, tracking.tracker.pending_code)) note_code_change(t, candidate, objective, decision);

    // The code text spans two slots and may be caught half-written.
    if (t - tracking.tracker.code_change_tick < static_cast<std::uint32_t>(settings.CodeSettlingMs)) return;
    if (!text_equal(tracking.tracker.settled_code, candidate)) decision->new_code = 1;
    copy_text(tracking.tracker.settled_code, kCodeTextCapacity, candidate);

    if (static_cast<std::uint32_t>(objective) > static_cast<std::uint32_t>(kHighestObjective)) {
        if (t - tracking.tracker.invalid_warn_tick >= kInvalidWarnIntervalMs) {
            log_line("WAIT: DYOM objective temporarily invalid; no audio event discarded");
            tracking.tracker.invalid_warn_tick = t;
        }
        return;
    }

    if (!tracking.tracker.offset_decided) choose_offset(candidate);

    const std::int32_t stage = tracking.tracker.stage_offset + objective;
    const int same_code = text_equal(candidate, tracking.tracker.stage_code);

    // DYOM steps the objective back for a moment now and then; only a lower
    // stage that holds is taken.
    if (settings.DebounceObjectiveRollback && tracking.tracker.stage_active && stage < tracking.tracker.current_stage &&
        same_code) {
        if (tracking.tracker.rollback_stage != stage) {
            tracking.tracker.rollback_stage = stage;
            tracking.tracker.rollback_tick = t;
            return;
        }
        if (t - tracking.tracker.rollback_tick < kRollbackDebounceMs) return;
    } else {
        tracking.tracker.rollback_stage = -1;
        tracking.tracker.rollback_tick = 0;
    }

    int new_stage = 0;
    if (tracking.tracker.stage_active && stage == tracking.tracker.current_stage && same_code) {
        if (!stage_in_range(stage)) return;
    } else {
        // A higher stage under the same code lets earlier cues play on.
        if (tracking.tracker.stage_active && (stage < tracking.tracker.current_stage || !same_code))
            decision->stop_all = 1;
        tracking.tracker.stage_active = 1;
        tracking.tracker.current_stage = stage;
        copy_text(tracking.tracker.stage_code, kCodeTextCapacity, candidate);
        tracking.retry.next_attempt_tick = t;
        tracking.retry.stage_start_tick = t;
        tracking.retry.attempts = 0;
        tracking.retry.cue_started = 0;
        log_objective_event(stage, objective, candidate);
        if (!stage_in_range(stage)) {
            log_line("WAIT: objective stage out of playback range");
            return;
        }
        new_stage = 1;
    }

    if ((new_stage || tracking.retry.cue_started == 0) && tick_reached(t, tracking.retry.next_attempt_tick) &&
        t - tracking.retry.stage_start_tick <= static_cast<std::uint32_t>(settings.RetryWindowMs)) {
        decision->dispatch = 1;
        decision->stage = stage;
        decision->tick = t;
        decision->attempt = tracking.retry.attempts;
        copy_text(decision->settled_code, kCodeTextCapacity, tracking.tracker.settled_code);
    }
}

}  // namespace

TrackerDecision tracker_step(std::int32_t mission_flag, std::int32_t objective)
{
    TrackerDecision decision{};
    if (mission_flag == 1 || settings.AutoWithoutMission != 0) step_with_mission(objective, &decision);
    else step_without_mission(&decision);
    return decision;
}

void tracker_note_attempt(std::int32_t cue_started, std::uint32_t tick)
{
    tracking.retry.cue_started = cue_started;
    tracking.retry.attempts += 1;
    tracking.retry.next_attempt_tick = tick + static_cast<std::uint32_t>(settings.RetryIntervalMs);
}
