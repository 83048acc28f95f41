#include "director/stage_dispatch.h"

#include "director/music_duck.h"
#include "director/music_pair.h"
#include "director/narration_queue.h"
#include "director/upkeep.h"
#include "lookup/cue_identity.h"
#include "lookup/cue_vocabulary.h"
#include "lookup/mission_folder.h"
#include "lookup/stage_lookups.h"
#include "lookup/track_search.h"
#include "playback/channel_stop.h"
#include "playback/play_file.h"
#include "playback/playback_state.h"
#include "runtime/log.h"
#include "runtime/mission_mix.h"
#include "runtime/settings.h"
#include "runtime/text.h"

namespace {

struct CuePaths {
    char primary[kPathCapacity];
    char secondary[kPathCapacity];
};

int stage_has_any_file(std::int32_t stage, const char* code)
{
    // Sound cues in both formats, then the bare markers, in the table's order.
    CuePaths scratch;
    for (const CueName& cue : kCueVocabulary) {
        const int found = cue.marker ? find_track(stage, cue.suffix, code, scratch.primary)
                                     : find_stage_track(stage, cue.suffix, code, scratch.primary, scratch.secondary);
        if (found) return 1;
    }
    return 0;
}

// Plays a music cue in its preferred format, then in the other one.
int play_music_cue(const CuePaths& cue, std::int32_t loop)
{
    int started = play_music(cue.primary, loop);
    if (!started && cue.secondary[0] != '\0') started = play_music(cue.secondary, loop);
    return started;
}

// The music step: the first row whose file exists decides. Returns M.
int music_step(std::int32_t stage, const char* code, int* stopped_all)
{
    char marker[kPathCapacity];
    CuePaths cue;
    *stopped_all = 0;
    if (find_track(stage, "_stopall", code, marker)) {
        stop_all_audio();
        log_pair("STOP ALL: ", marker);
        *stopped_all = 1;
        return 1;
    }
    if (find_track(stage, "_stop", code, marker)) {
        stop_music();
        log_pair("MUSIC STOP: ", marker);
        return 1;
    }
    if (find_track(stage, "_fadeout", code, marker)) {
        fade_out_music();
        return 1;
    }
    if (find_stage_track(stage, "_", code, cue.primary, cue.secondary)) return play_music_cue(cue, 0);
    if (find_stage_track(stage, "_loop", code, cue.primary, cue.secondary)) return play_music_cue(cue, 1);
    return 0;
}

// The plain-number cue: narration (or music), only when the stage has no
// "_" or "_loop" music at all. Returns R.
int plain_number_step(std::int32_t stage, const char* code)
{
    CuePaths cue;
    if (find_stage_track(stage, "_", code, cue.primary, cue.secondary) ||
        find_stage_track(stage, "_loop", code, cue.primary, cue.secondary))
        return 0;
    if (!find_stage_track(stage, "", code, cue.primary, cue.secondary)) return 0;
    if (!settings.PlainNumbersAsOneShots) return play_music_cue(cue, 0);
    if (settings.QueueNarration) return play_event_voice(cue.primary, settings.Voice, cue.secondary);
    int started = play_event_voice(cue.primary, settings.Voice, "");
    if (!started && cue.secondary[0] != '\0') started = play_event_voice(cue.secondary, settings.Voice, "");
    return started;
}

// The three stop markers, each on its own. Returns 1 when any was found.
int stop_step(std::int32_t stage, const char* code)
{
    char marker[kPathCapacity];
    int found = 0;
    if (find_track(stage, "_voice_stop", code, marker)) {
        stop_channel(&playback.voice);
        for (AudioChannel& channel : playback.events) stop_channel(&channel);
        empty_narration_queue();
        log_pair("VOICE STOP: ", marker);
        found = 1;
    }
    if (find_track(stage, "_amb_stop", code, marker)) {
        stop_channel(&playback.ambience);
        log_pair("AMBIENCE STOP: ", marker);
        found = 1;
    }
    if (find_track(stage, "_sfx_stop", code, marker)) {
        stop_channel(&playback.sfx);
        log_pair("SFX STOP: ", marker);
        found = 1;
    }
    return found;
}

int voice_step(std::int32_t stage, const char* code)
{
    if (!settings.QueueNarration)
        return play_stage_cue(&playback.voice, stage, code, "_voice", settings.Voice, 0, "VOICE: ");
    CuePaths cue;
    if (!find_stage_track(stage, "_voice", code, cue.primary, cue.secondary)) return 0;
    return play_event_voice(cue.primary, settings.Voice, cue.secondary);
}

// "_amb" plays once and shadows "_amb_loop". Unlike play_stage_cue, a
// duplicate elsewhere and the switch of format pass without a line.
int ambience_step(std::int32_t stage, const char* code)
{
    CuePaths cue;
    if (!find_stage_track(stage, "_amb", code, cue.primary, cue.secondary))
        return play_stage_cue(&playback.ambience, stage, code, "_amb_loop", settings.Ambience, 1, "AMBIENCE LOOP: ");
    if (playback.ambience.active && same_cue(playback.ambience.path, cue.primary)) return 1;
    if (is_playing_anywhere(cue.primary)) return 1;
    if (play_file(&playback.ambience, cue.primary, 0, settings.Ambience, -1)) {
        log_pair("AMBIENCE ONCE: ", cue.primary);
        return 1;
    }
    if (cue.secondary[0] != '\0' && play_file(&playback.ambience, cue.secondary, 0, settings.Ambience, -1)) {
        log_pair("AMBIENCE ONCE: ", cue.secondary);
        return 1;
    }
    return 0;
}

}  // namespace

int play_stage_cue(AudioChannel* channel, std::int32_t stage, const char* code, const char* suffix, std::int32_t volume,
                   std::int32_t loop, const char* label)
{
    CuePaths cue;
    if (!find_stage_track(stage, suffix, code, cue.primary, cue.secondary)) return 0;
    if (channel->active && same_cue(channel->path, cue.primary)) return 1;
    if (is_playing_anywhere(cue.primary)) {
        log_pair("DUPLICATE CHANNEL SKIPPED: ", cue.primary);
        return 1;
    }
    if (play_file(channel, cue.primary, loop, volume, -1)) {
        log_pair(label, cue.primary);
        return 1;
    }
    if (cue.secondary[0] == '\0') return 0;
    log_line("AUDIO: preferred format failed; attempting alternate format");
    if (!play_file(channel, cue.secondary, loop, volume, -1)) return 0;
    log_pair(label, cue.secondary);
    return 1;
}

namespace {

// The mission's mix is read at the first attempt after its code settled
// that finds a cue file, before anything starts: the probe has just walked
// the mission's folder, so finding the file costs nothing more.
void take_mix_of_mission(const char* code)
{
    if (!mission_mix_pending()) return;
    char path[kPathCapacity] = "";
    find_mission_mix_file(code, path);
    take_mission_mix(path);
    update_music_duck();
}

StageOutcome attempt(std::int32_t stage, const char* code, std::int32_t attempt_number)
{
    if (!stage_has_any_file(stage, code)) {
        if (attempt_number == 0) log_line("TRACK NOT YET FOUND: queued bounded retry");
        return StageOutcome::no_file;
    }
    take_mix_of_mission(code);

    int stopped_all = 0;
    int took_effect = music_step(stage, code, &stopped_all);
    if (!stopped_all) {
        // Every step runs: a cue found earlier in the attempt never keeps a
        // later one from starting.
        const int plain = plain_number_step(stage, code);
        const int stops = stop_step(stage, code);
        const int voice = voice_step(stage, code);
        const int sfx = play_stage_cue(&playback.sfx, stage, code, "_sfx", settings.SFX, 0, "SFX: ");
        const int ambience = ambience_step(stage, code);
        took_effect = took_effect | plain | stops | voice | sfx | ambience;

        if (settings.LogMissingTracks) {
            char line[kLogComposeCapacity];
            copy_text(line, sizeof line, "SCAN OBJECTIVE ");
            append_decimal(line, sizeof line, stage);
            log_line(line);
        }
    }

    if (took_effect) {
        if (attempt_number != 0) log_line("RECOVERED: late mission track started");
        return StageOutcome::served;
    }
    log_line("STAGE: assets found but playback did not start; will retry");
    return StageOutcome::not_started;
}

}  // namespace

StageOutcome dispatch_stage(std::int32_t stage, const char* code, std::int32_t attempt_number)
{
    // Every name the attempt asks is answered from one walk of the folders.
    begin_stage_lookups(stage);
    const StageOutcome outcome = attempt(stage, code, attempt_number);
    end_stage_lookups();
    return outcome;
}
