#include "director/preview_hotkey.h"

#include "lookup/cue_identity.h"
#include "lookup/track_search.h"
#include "playback/audio_channel.h"
#include "playback/play_file.h"
#include "runtime/log.h"
#include "runtime/text.h"
#include "tracking/mission_tracker.h"

std::int32_t preview_on;

namespace {

int pressed(int down_now, int down_before)
{
    return down_now && !down_before;
}

}  // namespace

void reset_preview_hotkey()
{
    preview_on = 0;
}

void f10_hotkey_check(int down_now, int down_before)
{
    if (!pressed(down_now, down_before)) return;
    if (preview_on == 1) {
        stop_channel(&PreviewChannel);
        preview_on = 0;
        log_line("F10 preview OFF");
        return;
    }

    // The looped name is tried only when the plain one does not exist at all.
    char primary[kPathCapacity];
    char secondary[kPathCapacity];
    const char* code = tracker.settled_code;
    if (!find_stage_track(1, "_", code, primary, secondary) &&
        !find_stage_track(1, "_loop", code, primary, secondary)) {
        log_line("F10 preview: no 1_.mp3/.wav or 1_loop.mp3/.wav");
        return;
    }

    // Played once at full volume, even a "_loop" file.
    int started = is_playing_anywhere(primary) ? 0 : play_file(&PreviewChannel, primary, 0, 1000, -1);
    preview_on = started;
    if (!started && secondary[0] != '\0') {
        started = play_file(&PreviewChannel, secondary, 0, 1000, -1);
        preview_on = started;
    }
    if (started) log_pair("F10 preview: ", PreviewChannel.path);
}

void preview_auto_off_check(std::int32_t mission_flag)
{
    if (mission_flag != 1 || preview_on != 1) return;
    stop_channel(&PreviewChannel);
    preview_on = 0;
    log_line("F10 PREVIEW AUTO-OFF during gameplay");
}
