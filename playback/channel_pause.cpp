/*
 * Holds and releases sounds on whichever route a channel uses, told apart by its waveOut handle.
 * The paused flag joins the two halves: it is set only once the device or driver has accepted the
 * pause, and resume_channel acts only on channels that carry it. A refusal in either direction
 * goes through give_up, which ends in stop_channel.
 */
#include "playback/channel_pause.h"

#include "playback/channel_stop.h"
#include "playback/mci_player.h"
#include "playback/playback_state.h"
#include "playback/wave_stream.h"
#include "runtime/log.h"
#include "runtime/text.h"

namespace {

constexpr std::uint32_t kStatusReplyCapacity = 80;

// The logged flag belongs to the shared playback state, not to the channel, so later channels with
// the same kind of failure are stopped without a log line.
void give_up(AudioChannel* channel, std::int32_t* logged, const char* prefix)
{
    if (!*logged) {
        log_pair(prefix, channel->alias);
        *logged = 1;
    }
    stop_channel(channel);
}

// An MCI sound sounds unless its driver says it has stopped; a query that
// fails counts as sounding, so the sound is held rather than heard.
int mci_sounds(const AudioChannel* channel)
{
    char command[kAliasCommandCapacity];
    char reply[kStatusReplyCapacity] = {};
    build_alias_command(command, "status ", channel->alias, " mode");
    return os_mci_send(command, reply, sizeof reply) != 0 || !text_equal(reply, "stopped");
}

}  // namespace

void pause_channel(AudioChannel* channel)
{
    if (!channel->active || channel->paused) return;
    if (channel->waveout != kNoHandle) {
        // Here paused stays 0, so a later resume passes the channel by.
        if (wave_stream_played_out(channel)) return;
        if (os_wave_pause(channel->waveout) == 0) {
            channel->paused = 1;
            return;
        }
    } else {
        if (!mci_sounds(channel)) return;
        char command[kAliasCommandCapacity];
        build_alias_command(command, "pause ", channel->alias, "");
        if (os_mci_send(command, nullptr, 0) == 0) {
            channel->paused = 1;
            return;
        }
    }
    give_up(channel, &playback.pause_failure_logged, "PAUSE FAILED, channel stopped: ");
}

void resume_channel(AudioChannel* channel)
{
    if (!channel->paused) return;
    // Cleared before the attempt, because the successful returns below leave at once.
    channel->paused = 0;
    if (channel->waveout != kNoHandle) {
        if (os_wave_restart(channel->waveout) == 0) return;
    } else {
        char command[kAliasCommandCapacity];
        build_alias_command(command, "resume ", channel->alias, "");
        if (os_mci_send(command, nullptr, 0) == 0) return;
    }
    give_up(channel, &playback.resume_failure_logged, "RESUME FAILED, channel stopped: ");
}

void pause_sounding_channels()
{
    for (AudioChannel* channel : AllChannels) pause_channel(channel);
}

void resume_paused_channels()
{
    for (AudioChannel* channel : AllChannels) resume_channel(channel);
}
