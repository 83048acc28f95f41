// The MCI route: a file that stays on disk, opened under the channel's alias
// with a system driver, played without waiting, asked for its mode once per
// pass, and given a volume while the driver accepts volume commands.
#pragma once

#include <cstdint>

#include "playback/audio_channel.h"

// Capacity of the short commands: status, seek, play, close.
constexpr std::uint32_t kAliasCommandCapacity = 96;

// Builds "<verb><alias><tail>" in a buffer of kAliasCommandCapacity bytes.
void build_alias_command(char* command, const char* verb, const char* alias, const char* tail);

// Opens path under the channel's alias: with the waveaudio driver when
// wav_route is 1, else with mpegvideo; when that is refused, with the driver
// the system picks. 1 when open. Touches no field of the channel.
int mci_open_channel(const AudioChannel* channel, const char* path, int wav_route);

// Sends one command; on failure logs "MCI ERROR <label> code=<code> <text>".
// 1 on success, 0 on failure.
int mci_command(const char* command, const char* label);

// Sets the volume of an active channel, clamped to 0..1000. The command
// carries it scaled by the mix gain and the game's slider for the channel
// (game_sliders.h); the channel keeps the volume as asked. A fixed-volume
// channel only gets the one-time WAV warning; once a volume command has been
// refused none is sent again. A decoded MP3 whose volume can move (a
// seamless loop, mp3_player.h) only keeps it: its next samples carry it.
void set_channel_volume(AudioChannel* channel, std::int32_t volume);

// Once per pass: restarts a looping sound that has ended, releases a channel
// whose sound has ended. waveOut channels are checked by their done flag,
// MCI channels by "status <alias> mode".
void poll_channel(AudioChannel* channel);

// Takes the game sliders' new values and sends every MCI channel whose
// volume can move, and whose sent volume changes with them, its volume anew.
void follow_game_sliders(std::int32_t radio, std::int32_t sfx);
