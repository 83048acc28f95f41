/*
 * Turns the INI file into the settings record, driven by one table that pairs each number's
 * section and key with a field, a default and a rule. reset_settings writes the table's defaults,
 * load_settings reads the file through the same rows and normalise, and setting_key shows those
 * rows to callers. The two codes are text, so they stand outside that table and are handled by
 * name. Loading uses the INI and log paths, so build_process_paths must have run before it.
 */
#include "runtime/settings.h"

#include "platform/platform.h"
#include "runtime/log.h"
#include "runtime/process_paths.h"
#include "runtime/runtime_state.h"
#include "runtime/text.h"

Settings settings;

namespace {

using Kind = SettingKind;

// One row serves resetting, loading and listing, so a new number needs only its field in Settings
// and a row here. normalise reads low for ranged keys alone, and high for ranged and global ones.
struct IntegerKey {
    const char* section;
    const char* key;
    std::int32_t Settings::*field;
    // Handed to the read as its default and then normalised like a stored value, so it must
    // satisfy its own row's rule.
    std::int32_t fallback;
    Kind kind;
    std::int32_t low;
    std::int32_t high;
};

// In the order the keys are read.
constexpr IntegerKey kIntegerKeys[] = {
    {"Audio", "AutoPlay", &Settings::AutoPlay, 1, Kind::flag, 0, 0},
    {"Audio", "AutoWithoutMission", &Settings::AutoWithoutMission, 0, Kind::flag, 0, 0},
    {"Audio", "PollMs", &Settings::PollMs, 50, Kind::ranged, 25, 500},
    {"Audio", "LogMissingTracks", &Settings::LogMissingTracks, 0, Kind::flag, 0, 0},
    {"Audio", "MissionEndGraceMs", &Settings::MissionEndGraceMs, 5000, Kind::ranged, 1500, 20000},
    {"Playback", "PreventDuplicatePlayback", &Settings::PreventDuplicatePlayback, 1, Kind::toggle, 0, 1},
    {"Playback", "PlainNumbersAsOneShots", &Settings::PlainNumbersAsOneShots, 1, Kind::toggle, 0, 1},
    {"Playback", "DebounceObjectiveRollback", &Settings::DebounceObjectiveRollback, 1, Kind::toggle, 0, 1},
    {"Playback", "QueueNarration", &Settings::QueueNarration, 1, Kind::toggle, 0, 1},
    {"Playback", "PreventMusicCrossfadeEcho", &Settings::PreventMusicCrossfadeEcho, 1, Kind::toggle, 0, 1},
    {"Formats", "PreferWav", &Settings::PreferWav, 1, Kind::toggle, 0, 1},
    {"Volumes", "Music", &Settings::Music, 850, Kind::ranged, 0, 1000},
    {"Volumes", "Voice", &Settings::Voice, 1000, Kind::ranged, 0, 1000},
    {"Volumes", "SFX", &Settings::SFX, 850, Kind::ranged, 0, 1000},
    {"Volumes", "Ambience", &Settings::Ambience, 700, Kind::ranged, 0, 1000},
    {"Transitions", "EnableFades", &Settings::EnableFades, 0, Kind::flag, 0, 0},
    {"Transitions", "CrossfadeMs", &Settings::CrossfadeMs, 700, Kind::ranged, 0, 15000},
    {"Transitions", "FadeOutMs", &Settings::FadeOutMs, 900, Kind::ranged, 0, 15000},
    {"Transitions", "FadeInMs", &Settings::FadeInMs, 500, Kind::ranged, 0, 15000},
    {"Advanced", "MissionGlobal", &Settings::MissionGlobal, 409, Kind::global, 0, 16000},
    {"Advanced", "ObjectiveGlobal", &Settings::ObjectiveGlobal, 9903, Kind::global, 0, 16000},
    {"Advanced", "CodeGlobal", &Settings::CodeGlobal, 9905, Kind::global, 0, 16000},
    {"Advanced", "ObjectiveOffset", &Settings::ObjectiveOffset, kDefaultObjectiveOffset, Kind::ranged, 0, 5},
    {"Sync", "AutoAlignFirstObjective", &Settings::AutoAlignFirstObjective, 1, Kind::toggle, 0, 1},
    {"Sync", "CodeSettlingMs", &Settings::CodeSettlingMs, 250, Kind::ranged, 0, 3000},
    {"Sync", "RetryIntervalMs", &Settings::RetryIntervalMs, 750, Kind::ranged, 100, 5000},
    {"Sync", "RetryWindowMs", &Settings::RetryWindowMs, 18000, Kind::ranged, 500, 60000},
    {"Game", "PauseWithGame", &Settings::PauseWithGame, 1, Kind::toggle, 0, 1},
    {"Game", "FollowGameVolume", &Settings::FollowGameVolume, 1, Kind::toggle, 0, 1},
    {"Game", "MissionMix", &Settings::MissionMix, 1, Kind::toggle, 0, 1},
};

constexpr const char* kDefaultCode = "AUTO";
constexpr const char* kDefaultFallbackCode = "KAVRI";

// Applies the rule of the key's kind. With PollMs, 10 becomes 25 and 900 becomes 500; with
// MissionGlobal, 16000 stays while 16001 and -1 give 409; a toggle turns -3 into 1.
std::int32_t normalise(const IntegerKey& key, std::int32_t value)
{
    switch (key.kind) {
    case Kind::text:
    case Kind::flag:
        return value;
    case Kind::toggle:
        return value != 0 ? 1 : 0;
    case Kind::ranged:
        if (value < key.low) return key.low;
        if (value > key.high) return key.high;
        return value;
    case Kind::global:
        // Negative values are huge when taken unsigned, so they fall back too.
        return static_cast<std::uint32_t>(value) > static_cast<std::uint32_t>(key.high) ? key.fallback : value;
    }
    return value;
}

}  // namespace

void reset_settings()
{
    copy_text(settings.Code, kSettingTextCapacity, kDefaultCode);
    copy_text(settings.FallbackCode, kSettingTextCapacity, kDefaultFallbackCode);
    for (const IntegerKey& key : kIntegerKeys) settings.*key.field = key.fallback;
}

// The codes are kept as read: is_mission_code is not applied to them here.
void load_settings()
{
    os_ini_string("Audio", "Code", kDefaultCode, settings.Code, kSettingTextCapacity, runtime.paths.ini_path);
    os_ini_string("Audio", "FallbackCode", kDefaultFallbackCode, settings.FallbackCode, kSettingTextCapacity,
                  runtime.paths.ini_path);
    for (const IntegerKey& key : kIntegerKeys)
        settings.*key.field = normalise(key, os_ini_int(key.section, key.key, key.fallback, runtime.paths.ini_path));

    char line[kLogComposeCapacity];
    copy_text(line, sizeof line, "CONFIG mission code: ");
    append_text(line, sizeof line, settings.Code);
    log_line(line);
}

// The value is returned as read, without the 0 to 5 range that ObjectiveOffset gets; a stored -99
// cannot be told from an absent entry.
std::int32_t lookup_mission_offset(const char* code)
{
    return os_ini_int("MissionOffsets", code, -99, runtime.paths.ini_path);
}

namespace {
// Repeats by hand the two text reads of load_settings, in their order; a new text key must be
// added here, there and in reset_settings.
constexpr SettingKey kTextKeys[] = {
    {"Audio", "Code", Kind::text, kDefaultCode, 0, 0, 0},
    {"Audio", "FallbackCode", Kind::text, kDefaultFallbackCode, 0, 0, 0},
};
constexpr std::uint32_t kTextKeyCount = sizeof kTextKeys / sizeof kTextKeys[0];
constexpr std::uint32_t kIntegerKeyCount = sizeof kIntegerKeys / sizeof kIntegerKeys[0];
}  // namespace

std::uint32_t setting_key_count()
{
    return kTextKeyCount + kIntegerKeyCount;
}

// Text keys come first, then the integer rows: index 0 is Code, 2 becomes row 0, AutoPlay, and 31
// becomes row 29, MissionMix.
SettingKey setting_key(std::uint32_t index)
{
    if (index < kTextKeyCount) return kTextKeys[index];
    index -= kTextKeyCount;
    if (index < kIntegerKeyCount) {
        const IntegerKey& k = kIntegerKeys[index];
        return {k.section, k.key, k.kind, nullptr, k.fallback, k.low, k.high};
    }
    // The kind still says text here, so a caller must find the end by the null names.
    return {nullptr, nullptr, Kind::text, nullptr, 0, 0, 0};
}
