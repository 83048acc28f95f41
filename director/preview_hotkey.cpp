/*
 * Toggles a one-time preview of stage 1's music on the preview channel. f10_hotkey_check stops a
 * preview that is on, or finds a file and starts it, while preview_auto_off_check ends it once the
 * mission flag is 1. Both go by director.preview_on.
 */
#include "director/preview_hotkey.h"

#include "director/director_state.h"
#include "lookup/cue_identity.h"
#include "lookup/track_search.h"
#include "playback/audio_channel.h"
#include "playback/channel_stop.h"
#include "playback/play_file.h"
#include "playback/playback_state.h"
#include "runtime/log.h"
#include "runtime/text.h"

namespace {

// A held key gives 1 and 1, which yields 0, so the preview does not toggle on every pass.
int pressed(int down_now, int down_before)
{
    return down_now && !down_before;
}

}  // namespace

void f10_hotkey_check(int down_now, int down_before, const char* code)
{
    if (!pressed(down_now, down_before)) return;
    if (director.preview_on == 1) {
        stop_channel(&playback.preview);
        director.preview_on = 0;
        log_line("F10 preview OFF");
        return;
    }

    // The looped name is tried only when the plain one does not exist at all.
    char primary[kPathCapacity];
    char secondary[kPathCapacity];
    if (!find_stage_track(1, "_", code, primary, secondary) &&
        !find_stage_track(1, "_loop", code, primary, secondary)) {
        log_line("F10 preview: no 1_.mp3/.wav or 1_loop.mp3/.wav");
        return;
    }

    // Played once at full volume, even a "_loop" file.
    int started = is_playing_anywhere(primary) ? 0 : play_file(&playback.preview, primary, 0, 1000, -1);
    director.preview_on = started;
    // A primary file already playing elsewhere also counts as not started, so the other format
    // gets its turn.
    if (!started && secondary[0] != '\0') {
        started = play_file(&playback.preview, secondary, 0, 1000, -1);
        director.preview_on = started;
    }
    if (started) log_pair("F10 preview: ", playback.preview.path);
}

void preview_auto_off_check(std::int32_t mission_flag)
{
    if (mission_flag != 1 || director.preview_on != 1) return;
    stop_channel(&playback.preview);
    director.preview_on = 0;
    log_line("F10 PREVIEW AUTO-OFF during gameplay");
}
