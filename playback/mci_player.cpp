/*
 * Drives sounds by sending command strings to MCI, each naming its channel by alias. After a file
 * is opened, poll_channel asks for its mode and, once it has stopped, either rewinds and replays
 * it or hands the channel to stop_channel. Volume changes from callers and from the game's sliders
 * meet in set_channel_volume, which stores the volume asked for and sends the scaled one. Its
 * refusal flag in playback is shared by the channels, so one refused setaudio holds back volume
 * commands for the others too. In polling and volume changes, channels with a waveOut handle
 * branch off before a command is built.
 */
#include "playback/mci_player.h"

#include "playback/channel_stop.h"
#include "playback/game_sliders.h"
#include "playback/playback_state.h"
#include "playback/wav_player.h"
#include "runtime/log.h"
#include "runtime/text.h"

namespace {

// mciGetErrorString's buffer.
constexpr std::uint32_t kErrorTextCapacity = 220;
// Capacities of the command buffers (one more than the longest command).
constexpr std::uint32_t kOpenCommandCapacity = 900;
constexpr std::uint32_t kVolumeCommandCapacity = 160;
// "MCI OPEN failed code=<code> <text>" holds at most 459 characters.
constexpr std::uint32_t kOpenFailureCapacity = 460;
// "status <alias> mode" reply.
constexpr std::uint32_t kStatusReplyCapacity = 80;

// The quotes keep a path with spaces in one piece. A null type leaves the type clause out, giving
// for instance: open "a b.mp3" alias kavrisfx.
void build_open(char* command, const char* path, const char* type, const char* alias)
{
    copy_text(command, kOpenCommandCapacity, "open \"");
    append_text(command, kOpenCommandCapacity, path);
    append_text(command, kOpenCommandCapacity, "\"");
    if (type) {
        append_text(command, kOpenCommandCapacity, " type ");
        append_text(command, kOpenCommandCapacity, type);
    }
    append_text(command, kOpenCommandCapacity, " alias ");
    append_text(command, kOpenCommandCapacity, alias);
}

void append_code_and_text(char* line, std::uint32_t capacity, std::uint32_t code)
{
    char text[kErrorTextCapacity];
    os_mci_error_text(code, text, sizeof text);
    append_text(line, capacity, "code=");
    append_decimal(line, capacity, static_cast<std::int32_t>(code));
    append_text(line, capacity, " ");
    append_text(line, capacity, text);
}

}  // namespace

// Adds no spaces of its own: the verb brings its trailing space and a non-empty tail its leading
// one, as in "status " and " mode".
void build_alias_command(char* command, const char* verb, const char* alias, const char* tail)
{
    copy_text(command, kAliasCommandCapacity, verb);
    append_text(command, kAliasCommandCapacity, alias);
    append_text(command, kAliasCommandCapacity, tail);
}

int mci_open_channel(const AudioChannel* channel, const char* path, int wav_route)
{
    char command[kOpenCommandCapacity];
    build_open(command, path, wav_route ? "waveaudio" : "mpegvideo", channel->alias);
    std::uint32_t code = os_mci_send(command, nullptr, 0);
    if (code == 0) return 1;

    // The first refusal is logged even when the second attempt succeeds; a second refusal returns
    // 0 without logging its own code.
    char line[kOpenFailureCapacity];
    copy_text(line, sizeof line, "MCI OPEN failed ");
    append_code_and_text(line, sizeof line, code);
    log_line(line);

    // No type: the system picks the driver from the file.
    build_open(command, path, nullptr, channel->alias);
    if (os_mci_send(command, nullptr, 0) != 0) return 0;
    log_line("MCI alternate: automatic driver selection succeeded");
    return 1;
}

int mci_command(const char* command, const char* label)
{
    std::uint32_t code = os_mci_send(command, nullptr, 0);
    if (code == 0) return 1;
    char line[kLogComposeCapacity];
    copy_text(line, sizeof line, "MCI ERROR ");
    append_text(line, sizeof line, label);
    append_text(line, sizeof line, " ");
    append_code_and_text(line, sizeof line, code);
    log_line(line);
    return 0;
}

void set_channel_volume(AudioChannel* channel, std::int32_t volume)
{
    if (channel->active == 0) return;
    if (volume < 0) volume = 0;
    if (volume > 1000) volume = 1000;
    // Tested ahead of the waveOut branch, because a fixed-volume sound may be on either route; its
    // stored volume stays as it was.
    if (channel->fixed_volume == 1) {
        if (playback.wav_volume_warned == 0) {
            log_line(
                "WAV VOLUME: waveaudio per-track volume and fades unsupported; use normalized WAV files "
                "(MP3 volume unaffected)");
            playback.wav_volume_warned = 1;
        }
        return;
    }
    // A sound the plugin decodes itself takes its volume into the samples it
    // queues next: nothing to send.
    if (channel->waveout != kNoHandle) {
        channel->volume = volume;
        return;
    }
    if (playback.mci_volume_unsupported == 1) return;

    char command[kVolumeCommandCapacity];
    copy_text(command, sizeof command, "setaudio ");
    append_text(command, sizeof command, channel->alias);
    append_text(command, sizeof command, " volume to ");
    append_decimal(command, sizeof command, slider_volume(channel, volume));
    std::uint32_t code = os_mci_send(command, nullptr, 0);
    if (code != 0) {
        playback.mci_volume_unsupported = 1;
        if (playback.mci_volume_error_logged == 0) {
            char text[kErrorTextCapacity];
            os_mci_error_text(code, text, sizeof text);
            log_pair("MCI VOLUME UNSUPPORTED, fades disabled: ", text);
            playback.mci_volume_error_logged = 1;
        }
        return;
    }
    // Stored only after the driver has accepted the command, and unscaled: keeping the sent value
    // would apply gain and slider a second time at the next resend.
    channel->volume = volume;
}

void poll_channel(AudioChannel* channel)
{
    if (channel->active == 0) return;
    if (channel->waveout != kNoHandle) {
        poll_waveout(channel);
        return;
    }
    char command[kAliasCommandCapacity];
    char reply[kStatusReplyCapacity] = {};
    build_alias_command(command, "status ", channel->alias, " mode");
    if (os_mci_send(command, reply, sizeof reply) != 0) return;  // asked again next pass
    if (!text_equal(reply, "stopped")) return;

    if (channel->loop == 0) {
        stop_channel(channel);
        return;
    }
    // Without the rewind, play would start from the end of the sound. The seek's result is
    // ignored; the play that follows decides whether the channel is stopped.
    build_alias_command(command, "seek ", channel->alias, " to start");
    os_mci_send(command, nullptr, 0);
    build_alias_command(command, "play ", channel->alias, "");
    if (!mci_command(command, "LOOP")) stop_channel(channel);
}

void follow_game_sliders(std::int32_t radio, std::int32_t sfx)
{
    const GameSliders before = playback.sliders;
    if (before.radio == radio && before.sfx == sfx) return;
    // Stored before the loop, since slider_volume reads playback.sliders; the old pair stays in
    // before for the comparison.
    playback.sliders.radio = radio;
    playback.sliders.sfx = sfx;
    for (AudioChannel* channel : AllChannels) {
        if (!channel->active || channel->waveout != kNoHandle || channel->fixed_volume) continue;
        // Truncation can swallow a slider step. At gain 1000, volume 10 is sent as 9 at slider 63
        // and also at 60, so that move sends nothing, while 64 to 63 changes it from 10 to 9 and
        // does.
        if (slider_volume_at(channel, channel->volume, before) != slider_volume(channel, channel->volume))
            set_channel_volume(channel, channel->volume);
    }
}
