// The Settings record: all tuning, read once at start-up from
// KAVRI_SoundTether.ini beside the game. Each field bears its INI key's name.
#pragma once

#include <cstdint>

constexpr unsigned kSettingTextCapacity = 8;

// ObjectiveOffset when the INI does not set it.
constexpr std::int32_t kDefaultObjectiveOffset = 1;

struct Settings {
    // [Audio]
    char Code[kSettingTextCapacity];
    char FallbackCode[kSettingTextCapacity];
    std::int32_t AutoPlay;
    std::int32_t AutoWithoutMission;
    std::int32_t PollMs;
    std::int32_t LogMissingTracks;
    std::int32_t MissionEndGraceMs;
    // [Playback]
    std::int32_t PreventDuplicatePlayback;
    std::int32_t PlainNumbersAsOneShots;
    std::int32_t DebounceObjectiveRollback;
    std::int32_t QueueNarration;
    std::int32_t PreventMusicCrossfadeEcho;
    // [Formats]
    std::int32_t PreferWav;
    // [Volumes]
    std::int32_t Music;
    std::int32_t Voice;
    std::int32_t SFX;
    std::int32_t Ambience;
    // [Transitions]
    std::int32_t EnableFades;
    std::int32_t CrossfadeMs;
    std::int32_t FadeOutMs;
    std::int32_t FadeInMs;
    // [Advanced]
    std::int32_t MissionGlobal;
    std::int32_t ObjectiveGlobal;
    std::int32_t CodeGlobal;
    std::int32_t ObjectiveOffset;
    // [Sync]
    std::int32_t AutoAlignFirstObjective;
    std::int32_t CodeSettlingMs;
    std::int32_t RetryIntervalMs;
    std::int32_t RetryWindowMs;
    // [Game]
    std::int32_t PauseWithGame;
    std::int32_t FollowGameVolume;
    std::int32_t MissionMix;
};

extern Settings settings;

// Puts every default in place (the record's value at load).
void reset_settings();

// Reads every key from ini_path, normalises it and logs
// "CONFIG mission code: <Code>".
void load_settings();

// The [MissionOffsets] value stored under the mission code, -99 when absent.
// Read from the file at every call, so edits count without a restart.
std::int32_t lookup_mission_offset(const char* code);

// How a value is kept once read.
enum class SettingKind : std::uint8_t {
    text,    // as written, up to kSettingTextCapacity - 1 characters
    flag,    // as read; non-zero counts as on
    toggle,  // non-zero becomes 1
    ranged,  // clamped into [low, high]
    global,  // a script global's index, 0 to high; any other value gives the default
};

// Every value load_settings reads, in reading order, so that checks can hold
// the shipped INI file and the authors' settings table to the same list.
struct SettingKey {
    const char* section;
    const char* key;
    SettingKind kind;
    const char* text_default;  // a text's default; null for a number
    std::int32_t number_default;
    std::int32_t low;  // ranged and global: the values kept; else unused
    std::int32_t high;
};
std::uint32_t setting_key_count();
// Null names past the end.
SettingKey setting_key(std::uint32_t index);
