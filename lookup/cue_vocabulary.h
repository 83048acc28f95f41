// Every cue name a stage's files may carry after the stage number, in one
// table: what it does, the channel it sounds on, whether it is a marker
// (a bare name, no sound) and what it stops, and which cues of the same
// stage keep it from acting. The director probes a stage by it, the
// simulator's check explains a folder by it and the soak draws names from it.
#pragma once

#include <cstdint>

enum class CueKind : std::uint8_t {
    music_once,
    music_loop,
    plain_number,
    voice,
    effect,
    ambience_once,
    ambience_loop,
    stop_all,
    stop_music,
    fade_music,
    stop_voices,
    stop_effect,
    stop_ambience,
};

// The channel groups a cue sounds on or a marker stops, as bits.
enum CueChannel : std::uint8_t {
    kCueChannelNone = 0,
    kCueChannelMusic = 1,
    kCueChannelVoice = 2,  // voice lines and narration, queued or not
    kCueChannelEffect = 4,
    kCueChannelAmbience = 8,
    kCueChannelAll = 15,
};

constexpr std::uint16_t cue_bit(CueKind kind)
{
    return static_cast<std::uint16_t>(1u << static_cast<unsigned>(kind));
}

struct CueName {
    const char* suffix;  // after the stage number, without the extension ("" for a plain number)
    CueKind kind;
    const char* label;     // what it does, as an author reads it
    std::uint8_t channel;  // CueChannel it sounds on; a plain number's depends on PlainNumbersAsOneShots
    bool marker;
    std::uint8_t stops;       // markers: the CueChannel bits it silences
    std::uint16_t yields_to;  // cue_bit of every cue whose presence at the stage keeps this one from acting
    // cue_bit of the markers a dispatch acts on after starting this cue: one
    // that stops the channel it sounds on silences it at once.
    std::uint16_t cut_by;
};

// Every cue yields to "_stopall"; music also to the markers that stop it.
constexpr std::uint16_t kAfterStopAll = cue_bit(CueKind::stop_all);
constexpr std::uint16_t kAfterMusicMarkers = cue_bit(CueKind::stop_all) | cue_bit(CueKind::stop_music) |
                                             cue_bit(CueKind::fade_music);

// In the order the director probes a stage: the sound cues, then the
// markers. One table for the whole program (inline), so an entry's address
// names it wherever it is taken.
inline constexpr CueName kCueVocabulary[] = {
    {"_", CueKind::music_once, "music once", kCueChannelMusic, false, kCueChannelNone, kAfterMusicMarkers, 0},
    {"_loop", CueKind::music_loop, "music loop", kCueChannelMusic, false, kCueChannelNone,
     kAfterMusicMarkers | cue_bit(CueKind::music_once), 0},
    // A plain number plays only where the stage has no music cue; as
    // narration, a stop of voices at its stage silences it as it starts.
    {"", CueKind::plain_number, "plain number", kCueChannelVoice, false, kCueChannelNone,
     kAfterStopAll | cue_bit(CueKind::music_once) | cue_bit(CueKind::music_loop), cue_bit(CueKind::stop_voices)},
    {"_voice", CueKind::voice, "voice", kCueChannelVoice, false, kCueChannelNone, kAfterStopAll, 0},
    {"_sfx", CueKind::effect, "effect", kCueChannelEffect, false, kCueChannelNone, kAfterStopAll, 0},
    {"_amb", CueKind::ambience_once, "ambience once", kCueChannelAmbience, false, kCueChannelNone, kAfterStopAll, 0},
    {"_amb_loop", CueKind::ambience_loop, "ambience loop", kCueChannelAmbience, false, kCueChannelNone,
     kAfterStopAll | cue_bit(CueKind::ambience_once), 0},
    {"_stopall", CueKind::stop_all, "stop all", kCueChannelNone, true, kCueChannelAll, 0, 0},
    {"_stop", CueKind::stop_music, "stop music", kCueChannelNone, true, kCueChannelMusic, kAfterStopAll, 0},
    {"_fadeout", CueKind::fade_music, "fade music out", kCueChannelNone, true, kCueChannelMusic,
     kAfterStopAll | cue_bit(CueKind::stop_music), 0},
    {"_voice_stop", CueKind::stop_voices, "stop voices", kCueChannelNone, true, kCueChannelVoice, kAfterStopAll, 0},
    {"_sfx_stop", CueKind::stop_effect, "stop effect", kCueChannelNone, true, kCueChannelEffect, kAfterStopAll, 0},
    {"_amb_stop", CueKind::stop_ambience, "stop ambience", kCueChannelNone, true, kCueChannelAmbience, kAfterStopAll,
     0},
};
constexpr unsigned kCueVocabularySize = sizeof kCueVocabulary / sizeof kCueVocabulary[0];

// How many of the entries are markers.
constexpr unsigned cue_marker_count()
{
    unsigned count = 0;
    for (const CueName& cue : kCueVocabulary) count += cue.marker ? 1u : 0u;
    return count;
}
constexpr unsigned kCueMarkerCount = cue_marker_count();

// The entry of a kind; the table holds every kind once, at its own index.
constexpr const CueName& cue_of(CueKind kind)
{
    return kCueVocabulary[static_cast<unsigned>(kind)];
}

// The entry whose suffix equals `suffix` without regard to A-Z case; null
// when it names no cue.
const CueName* find_cue_name(const char* suffix);
