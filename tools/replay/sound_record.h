// The simulated sound card's record (sim.sound) read the way a mission's
// author looks at it: which channel each source belongs to and which file it
// plays, every play from its start to its stop or its end, and the volume in
// force on each source. The mixdown and the timeline both read it from here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "playback/channel_table.h"

// One line of a trace: "<virtual ms>\t<log line>".
struct TraceLine {
    std::uint64_t ms;
    std::string text;
};

// The trace's lines in the order written.
std::vector<TraceLine> parse_trace(const std::string& trace);

// The fourteen channels, a lane each, in the channel table's order.
constexpr int kLaneCount = kChannelCount;
// Sources that no channel opened (a test driving the sound card directly).
constexpr int kOtherLane = kLaneCount;

struct LaneName {
    const char* alias;  // the channel's MCI alias
    const char* role;   // what it is for, in the author's words
};

// Lane 0..13: kChannels[lane]'s alias and lane label; kOtherLane: "other".
const LaneName& lane_name(int lane);

// One start of a source: from `first_frame`, `frames` frames if nothing stops
// it. MCI starts count in the file's frames; a waveOut start plays one whole
// buffer, `block` the number of its run when samples were kept (else -1). A
// pause ends a play (held, not cut) and its resume begins the next one, from
// the frame where it was held.
struct SoundPlay {
    int source;
    std::uint64_t start_ms;
    std::uint64_t first_frame;
    std::uint64_t frames;
    int block;
    int stopped;  // 1: cut (or held) at stop_ms; 0: plays out (or past the record's end)
    std::uint64_t stop_ms;
    int held = 0;  // 1: stopped by a pause, not cut
};

// A time in which a source was paused, from its pause to its resume (or to
// its stop, or past the end of the record: kOpenEnd).
constexpr std::uint64_t kOpenEnd = ~0ull;
struct PausedSpan {
    std::uint64_t start_ms;
    std::uint64_t end_ms;
};

// A volume (0..1000) that holds from time_ms until the next step.
struct VolumeStep {
    std::uint64_t time_ms;
    int volume;
};

struct SoundSourceView {
    int lane;          // 0..13, or kOtherLane
    std::string path;  // the file as the plugin named it; empty when not known
    // MCI: from the open and every volume command; waveOut: empty (the
    // samples carry their level: a WAV's own, a decoded MP3's baked in).
    std::vector<VolumeStep> volumes;
    std::vector<int> plays;  // indices in SoundRecord::plays, in time order
    std::vector<PausedSpan> pauses;
};

struct SoundRecord {
    std::vector<SoundSourceView> sources;  // parallel to sim.sound.sources
    std::vector<SoundPlay> plays;          // in the order they started
};

// Reads sim.sound. `trace` is the captured log ("<ms>\t<line>\n" per line):
// a waveOut source learns its file from the "PLAY WAV ..." or "PLAY RAM ..."
// line written when it started; without the line its path stays empty.
SoundRecord read_sound_record(const std::string& trace);

// The volume in force at time_ms (1000 before the first step, or with none).
int volume_at(const std::vector<VolumeStep>& volumes, std::uint64_t time_ms);

// The part of a path after its last '\' or '/'.
std::string file_name_of(const std::string& path);
