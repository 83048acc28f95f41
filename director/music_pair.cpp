/*
 * Runs music on two channels, so that a new track can start while the old one still sounds.
 * play_music starts the file on the channel that is not current and either cuts over at once or
 * fills director.music_fade; update_music_fade then works from that record on each call until the
 * fade ends. fade_out_music fills the same record, so a new fade replaces a running one.
 * current_music moves to the new channel as soon as its file has started, not when the fade ends.
 */
#include "director/music_pair.h"

#include "director/director_state.h"
#include "lookup/cue_identity.h"
#include "playback/audio_channel.h"
#include "playback/channel_stop.h"
#include "playback/mci_player.h"
#include "playback/play_file.h"
#include "playback/playback_state.h"
#include "runtime/log.h"
#include "runtime/plugin_clock.h"
#include "runtime/settings.h"
#include "runtime/text.h"

namespace {

void end_fade()
{
    director.music_fade.active = 0;
    director.music_fade.mode = kFadeNone;
}

// The index must be 0 or 1; callers rule out -1 first, as it would point before the array.
AudioChannel* music_channel(std::int32_t index)
{
    return &playback.music[index];
}

}  // namespace

void stop_music()
{
    end_fade();
    stop_channel(&playback.music[0]);
    stop_channel(&playback.music[1]);
    director.current_music = -1;
}

int play_music(const char* path, std::int32_t loop)
{
    if (settings.PreventDuplicatePlayback && is_playing_anywhere(path)) {
        if (director.current_music >= 0 && music_channel(director.current_music)->active &&
            same_cue(music_channel(director.current_music)->path, path))
            log_line("MUSIC SAME TRACK: CONTINUING");
        else log_pair("MUSIC ALREADY PLAYING ON ANOTHER CHANNEL: ", path);
        return 1;
    }

    std::int32_t prev = director.current_music;
    // Current channel 0 gives 1, while 1 or no current channel gives 0. This is settled before the
    // echo branch below can set prev to -1.
    const std::int32_t target = prev >= 0 ? 1 - prev : 0;
    const bool prev_playing = prev >= 0 && music_channel(prev)->active;

    if (prev_playing && same_cue(music_channel(prev)->path, path)) {
        log_line("MUSIC SAME TRACK: CONTINUING");
        return 1;
    }

    const std::int32_t duration = prev_playing ? settings.CrossfadeMs : settings.FadeInMs;
    // Both sides must have movable volumes: the new file may not be a WAV, and an old channel that
    // still plays may not have a fixed volume. An old channel that has ended does not matter.
    const bool fade = duration > 0 && settings.PreventMusicCrossfadeEcho == 0 && settings.EnableFades != 0 &&
                      playback.mci_volume_unsupported == 0 && !ends_with_wav(path) &&
                      (prev == -1 || !music_channel(prev)->active || music_channel(prev)->fixed_volume == 0);

    if (settings.PreventMusicCrossfadeEcho && prev >= 0) {
        // The old track is silent before the new one starts.
        stop_channel(music_channel(prev));
        director.current_music = -1;
        end_fade();
        prev = -1;
    }

    // On failure current_music and the fade record stay as they are, so the old track plays on,
    // unless the echo branch has already stopped it. This is why a plain switch stops the old
    // channel only after this call.
    if (!play_file(music_channel(target), path, loop, settings.Music, fade ? 0 : -1)) return 0;

    if (fade) {
        director.current_music = target;
        director.music_fade.active = 1;
        // A current channel whose track has ended still counts as a crossfade here, but lasts
        // FadeInMs; the step leaves the volume of the inactive side alone.
        director.music_fade.mode = prev == -1 ? kFadeIn : kFadeCross;
        director.music_fade.from_channel = prev;
        director.music_fade.to_channel = target;
        director.music_fade.from_volume = prev == -1 ? 0 : music_channel(prev)->volume;
        director.music_fade.to_volume = settings.Music;
        director.music_fade.duration_ms = duration;
        director.music_fade.start_tick = plugin_ticks();
        return 1;
    }
    if (prev >= 0) stop_channel(music_channel(prev));
    director.current_music = target;
    end_fade();
    return 1;
}

void fade_out_music()
{
    if (director.current_music == -1) return;
    if (music_channel(director.current_music)->fixed_volume == 1) {
        if (!director.wav_fade_warned) {
            log_line("WAV MUSIC: fades are not available for waveaudio; using immediate switch/stop");
            director.wav_fade_warned = 1;
        }
        stop_music();
    } else if (settings.FadeOutMs > 0 && settings.EnableFades && playback.mci_volume_unsupported == 0) {
        // to_channel and to_volume keep their values; a fade-out reads neither.
        director.music_fade.active = 1;
        director.music_fade.mode = kFadeOut;
        director.music_fade.from_channel = director.current_music;
        // Starts from the channel's own volume, not settings.Music: a fade-in broken off at 300
        // goes down from 300, without a jump.
        director.music_fade.from_volume = music_channel(director.current_music)->volume;
        director.music_fade.duration_ms = settings.FadeOutMs;
        director.music_fade.start_tick = plugin_ticks();
        log_line("MUSIC FADE OUT");
    } else {
        stop_music();
    }
}

void update_music_fade()
{
    if (director.music_fade.active != 1) return;
    // Unsigned subtraction keeps the elapsed time right when the tick counter wraps.
    const std::uint32_t elapsed = plugin_ticks() - director.music_fade.start_tick;
    const std::uint32_t duration = static_cast<std::uint32_t>(director.music_fade.duration_ms);
    const std::int32_t d = director.music_fade.duration_ms >= 2 ? director.music_fade.duration_ms : 1;
    const bool finished = elapsed >= duration;
    const std::int32_t t = finished ? d : static_cast<std::int32_t>(elapsed);
    // With 2000 ms, from_volume 800 and to_volume 600, 500 ms in gives down = 1500 * 800 / 2000 =
    // 600 and up = 500 * 600 / 2000 = 150. Once finished, t equals d, so down is 0 and up is
    // to_volume.
    const std::int32_t down = (d - t) * director.music_fade.from_volume / d;
    const std::int32_t up = t * director.music_fade.to_volume / d;

    // Channel indices may be -1 (a fade-in has no outgoing side).
    AudioChannel* from = director.music_fade.from_channel >= 0 ? music_channel(director.music_fade.from_channel)
                                                               : nullptr;
    AudioChannel* to = director.music_fade.to_channel >= 0 ? music_channel(director.music_fade.to_channel) : nullptr;

    switch (director.music_fade.mode) {
    case kFadeCross:
        if (from && from->active) set_channel_volume(from, down);
        if (to && to->active) set_channel_volume(to, up);
        if (finished) {
            if (from) stop_channel(from);
            if (to && to->active) set_channel_volume(to, director.music_fade.to_volume);
            end_fade();
        }
        break;
    case kFadeIn:
        if (to && to->active) set_channel_volume(to, up);
        if (finished) {
            if (to && to->active) set_channel_volume(to, director.music_fade.to_volume);
            end_fade();
        }
        break;
    case kFadeOut:
        if (from && from->active) set_channel_volume(from, down);
        if (finished) {
            end_fade();
            // Both channels are stopped because a fade-out that replaced a crossfade may have left
            // the earlier track sounding on the other one.
            stop_channel(&playback.music[0]);
            stop_channel(&playback.music[1]);
            director.current_music = -1;
            log_line("FADE OUT COMPLETE");
        }
        break;
    default:
        break;
    }

    // A volume command failed during this fade: volumes can no longer move,
    // so give up the fade and keep only the current track.
    if (playback.mci_volume_unsupported == 1) {
        if (director.current_music != 0) stop_channel(&playback.music[0]);
        if (director.current_music != 1) stop_channel(&playback.music[1]);
        // Read before end_fade resets it to kFadeNone: a fade-out that is given up must end in
        // silence, while the other modes keep the current track.
        const std::int32_t mode = director.music_fade.mode;
        end_fade();
        if (mode == kFadeOut) {
            stop_channel(&playback.music[0]);
            stop_channel(&playback.music[1]);
            director.current_music = -1;
        }
    }
}
