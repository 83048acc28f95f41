/*
 * Runs the worker from start-up through a polling loop to shutdown. Start-up claims a named mutex,
 * loads the settings and decides whether the game's pause and sliders are followed. Each pass
 * looks at the game's pause first; if play goes on, it handles the keys, gives the script globals
 * to the tracker, carries out its decision and reports the outcome back. PassKeys carries key
 * states from pass to pass, and the running flag ends the loop.
 */
#include "worker/worker.h"

#include "director/director_state.h"
#include "director/preview_hotkey.h"
#include "director/stage_dispatch.h"
#include "director/upkeep.h"
#include "lookup/lookup_state.h"
#include "playback/channel_pause.h"
#include "playback/mci_player.h"
#include "playback/playback_state.h"
#include "runtime/log.h"
#include "runtime/mission_mix.h"
#include "runtime/plugin_clock.h"
#include "runtime/process_paths.h"
#include "runtime/runtime_state.h"
#include "runtime/settings.h"
#include "runtime/text.h"
#include "tracking/diagnostic_hotkey.h"
#include "tracking/game_state.h"
#include "tracking/mission_tracker.h"
#include "tracking/tracking_state.h"
#include "worker/version.h"

// run_main_loop tests this after its sleep, so a stop request takes effect only once the current
// pass and its PollMs wait are over.
volatile std::int32_t running = 1;
WorkerState worker;

namespace {

constexpr const char* kMutexName = "Local\\KAVRI_SoundTether_Active";
constexpr std::uint32_t kStartupWaitMs = 750;

void log_startup_block()
{
    log_line("=== KAVRI SoundTether v" SOUNDTETHER_VERSION " | No Echo / Persistent Cues ===");
    log_pair("ROOT: ", runtime.paths.module_dir);
    // The offset, the preference line and decide_game_follow below all read settings, so loading
    // comes before them.
    load_settings();
    // Until a mission decides its own, the tracker uses the configured offset.
    tracking.tracker.stage_offset = settings.ObjectiveOffset;
    log_line("CHANNELS: music, voice, ambience, sfx, F10 preview independent");
    log_line("FORMATS: MP3 MCI + WAV PCM/float waveOut with MCI fallback; simultaneous channels");
    log_line("SEARCH: SD mission folder + two levels of subfolders + fallback mission code");
    log_line("MP3: MCI normal/auto with RAM-only MP3 decode fallback; NO DISK CACHE; WAV waveOut unchanged");
    log_line(settings.PreferWav ? "PREFERENCE: WAV first, MP3 fallback" : "PREFERENCE: MP3 first, WAV fallback");
    log_line("NO-ECHO: One active instance, per-channel and prefixed-path dedupe; queued narration. F11 diagnostic.");
    decide_game_follow();
}

// While the game is paused only F11 acts. F10's key is still remembered, so a
// press made in the menu does not start the preview once the game goes on.
void paused_pass(PassKeys* keys)
{
    const int f10 = os_key_down(kKeyF10);
    const std::int32_t mission = read_script_global(static_cast<std::uint32_t>(settings.MissionGlobal));
    const std::int32_t objective = read_script_global(static_cast<std::uint32_t>(settings.ObjectiveGlobal));
    const int f11 = os_key_down(kKeyF11);
    f11_hotkey_check(f11, keys->previous_f11, mission, objective);
    keys->previous_f10 = f10;
    keys->previous_f11 = f11;
}

void run_main_loop()
{
    // With nothing remembered yet, an F11 already held on the first pass counts as a new press.
    PassKeys keys{};
    for (;;) {
        main_loop_pass(&keys);
        os_sleep(static_cast<std::uint32_t>(settings.PollMs));
        if (running == 0) return;
    }
}

}  // namespace

int worker_start_up()
{
    OsHandle mutex = kNoHandle;
    switch (os_create_mutex(kMutexName, &mutex)) {
    case OsMutexResult::failed:
        return 0;
    case OsMutexResult::already_exists:
        // Another instance runs in this log-on session: leave without a trace.
        os_close_mutex(mutex);
        // The handle is closed here because worker_main skips worker_shut_down when start-up
        // returns 0.
        worker.instance_mutex = kNoHandle;
        return 0;
    case OsMutexResult::created:
        worker.instance_mutex = mutex;
        break;
    }

    os_sleep(kStartupWaitMs);
    build_process_paths();
    log_startup_block();
    return 1;
}

void worker_shut_down()
{
    stop_all_audio();
    if (worker.instance_mutex != kNoHandle) {
        os_close_mutex(worker.instance_mutex);
        worker.instance_mutex = kNoHandle;
    }
}

std::uint32_t worker_main(void* parameter)
{
    (void)parameter;
    if (!worker_start_up()) return 0;
    // A stop requested during start-up skips the loop but still goes through shutdown, which
    // releases the mutex.
    if (running != 0) run_main_loop();
    worker_shut_down();
    return 0;
}

void decide_game_follow()
{
    // Both flags are cleared first, so the early return leaves following off.
    worker.game_follow.paused = 0;
    worker.game_follow.on = 0;
    if (!settings.PauseWithGame && !settings.FollowGameVolume) return;
    // Every address beyond the script globals is 1.0 US's own: read none of
    // them in another executable.
    worker.game_follow.on = game_is_us10();
    if (!worker.game_follow.on) log_line("GAME VERSION: not GTA SA 1.0 US; pause and volume sliders not followed");
}

// Returns 1 while the pass must be a paused one. The sliders are applied before the pause is
// looked at, so they take effect in the menu too. Audio is touched only when the pause changes:
// paused readings of 0, 1, 1, 0 pause it once and resume it once.
int follow_game()
{
    if (!worker.game_follow.on) return 0;
    const GameControls game = read_game_controls();
    if (settings.FollowGameVolume) follow_game_sliders(game.radio_volume, game.sfx_volume);
    if (!settings.PauseWithGame) return 0;
    if (game.paused && !worker.game_follow.paused) {
        log_line("GAME PAUSED: audio paused");
        // The clock freezes before the channels pause and thaws after they resume, so the
        // tracker's delays and retry window stand still for as long as the audio is held.
        freeze_plugin_clock();
        pause_sounding_channels();
    } else if (!game.paused && worker.game_follow.paused) {
        log_line("GAME RESUMED: audio resumed");
        resume_paused_channels();
        thaw_plugin_clock();
    }
    worker.game_follow.paused = game.paused;
    return worker.game_follow.paused;
}

void main_loop_pass(PassKeys* keys)
{
    if (follow_game()) {
        paused_pass(keys);
        return;
    }

    const int f10 = os_key_down(kKeyF10);
    // This runs ahead of the tracker, so the preview gets the code settled by an earlier pass.
    f10_hotkey_check(f10, keys->previous_f10, tracking.tracker.settled_code);

    const std::int32_t mission = read_script_global(static_cast<std::uint32_t>(settings.MissionGlobal));
    preview_auto_off_check(mission);

    const std::int32_t objective = read_script_global(static_cast<std::uint32_t>(settings.ObjectiveGlobal));

    const int f11 = os_key_down(kKeyF11);
    f11_hotkey_check(f11, keys->previous_f11, mission, objective);

    // With AutoPlay off the tracker never steps, while the keys and the upkeep still work.
    if (settings.AutoPlay) track_and_dispatch(mission, objective);

    keys->previous_f10 = f10;
    keys->previous_f11 = f11;

    audio_upkeep();
}

TrackerDecision track_and_dispatch(std::int32_t mission_flag, std::int32_t objective)
{
    const TrackerDecision decision = tracker_step(mission_flag, objective);
    // The next dispatch looks for the mission's own mix.
    if (decision.new_code) forget_mission_mix();
    // Stopping must precede dispatching. When a drop from stage 5 to 3 is accepted, one decision
    // carries both, and the reverse order would silence the cue just started for stage 3.
    if (decision.stop_all) stop_all_audio();
    if (decision.dispatch) {
        const StageOutcome outcome = dispatch_stage(decision.stage, decision.settled_code, decision.attempt);
        // Passing the decision's tick counts the retry interval from the tracking step, however
        // long the dispatch took.
        tracker_note_attempt(outcome == StageOutcome::served ? 1 : 0, decision.tick);
    }
    return decision;
}

void request_worker_stop()
{
    running = 0;
}

// Overwrites the state without stopping audio or closing the mutex, so worker_shut_down has to run
// first if the worker was started.
void reset_process_state()
{
    running = 1;
    reset_settings();
    runtime = RuntimeState{};
    tracking = TrackingState{};
    lookup = LookupState{};
    playback = PlaybackState{};
    director = DirectorState{};
    worker = WorkerState{};
}
