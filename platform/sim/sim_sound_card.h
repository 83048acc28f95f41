// The simulated sound card's records (sim_multimedia.h runs the card): what
// it did, kept for tests, the mixer and the timeline, and what its drivers
// hold open.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/platform.h"
#include "platform/sim/sim_audio_format.h"

enum class SimRoute { mci, waveout };

// One opening of an MCI alias or of a waveOut device.
struct SimSoundSource {
    SimRoute route;
    std::string name;       // MCI: the alias as the open named it; waveOut: "waveout<N>"
    std::string driver;     // MCI: "mpegvideo" or "waveaudio"; waveOut: empty
    std::string path;       // MCI: the file as the open command named it
    std::string real_path;  // MCI: the real file it resolved to
    SimAudioFile audio;     // MCI: the file as measured; waveOut: the format handed to waveOutOpen (frames 0)
    std::uint64_t opened_ms;
    // waveOut: the address of the first header written, which tells whose
    // buffer the device plays (the timeline finds the channel by it); MCI: 0.
    std::uintptr_t header = 0;
    // waveOut: how often a buffer came after the device had played out all
    // it was given (a gap in a sound that went on).
    int underruns = 0;
};

enum class SimSoundEventKind {
    open,    // the source opened (an MCI source at volume 1000)
    start,   // began to sound: `frames` frames from `frame` (MCI play; waveOut write to an idle device, its
             // frames growing with every buffer written while it plays)
    volume,  // an MCI volume command set `volume` (0..1000)
    stop,    // stopped before its end, at `frame` (MCI stop, seek or close while playing or paused; waveOut reset)
    end,     // played to its end on its own; time_ms is the exact millisecond it ended
    close,   // the alias or device closed
    pause,   // held at `frame` (MCI pause, waveOutPause); what is left plays after a resume
    resume,  // went on from `frame`, `frames` frames left (MCI resume, waveOutRestart)
};

struct SimSoundEvent {
    std::uint64_t time_ms;
    SimSoundEventKind kind;
    int source;            // index in sim.sound.sources
    std::uint64_t frame;   // start and resume: first frame played; stop, pause and end: the frame reached
    std::uint64_t frames;  // start and resume: how many frames it plays if nothing stops it
    int volume;            // open (MCI): 1000; volume: the level set; else -1
    int block;             // start on waveOut with keep_samples: the run's number (SimWrittenSamples); else -1
};

// One MCI command string as sent. Texts are kept once in sim.sound.texts.
struct SimMciRecord {
    std::uint64_t time_ms;
    std::uint32_t text;    // the command
    std::uint32_t result;  // 0 or the MCI error code
    std::uint32_t reply;   // what was written to the reply buffer ("" when none)
};

// Bytes written to one run of a waveOut device while keep_samples is set
// (a run is every buffer written from a write to the idle device until it
// runs out or is reset). The card keeps them only until a reader takes
// them (sim_take_written_samples): a reader that takes them between passes,
// as the simulator's mix does, keeps the card's memory to what one pass
// writes, however long the runs.
struct SimWrittenSamples {
    int block;   // the run: the `block` of its start event
    int source;  // index in sim.sound.sources
    std::vector<std::uint8_t> bytes;
};

struct SimSoundCard {
    int keep_samples;  // keep the bytes written to waveOut (in `written`) until a reader takes them
    int sample_runs;   // runs whose bytes were kept: the next one's `block`
    // For tests of odd drivers: while override_mode is set, every accepted
    // "status <alias> mode" answers mode_reply (which may be empty).
    int override_mode;
    std::string mode_reply;
    std::vector<std::string> texts;
    std::vector<SimMciRecord> commands;
    std::vector<SimSoundSource> sources;
    std::vector<SimSoundEvent> events;
    std::vector<SimWrittenSamples> written;  // since a reader last took them, in the order written
};

// An open MCI alias.
struct SimMciAlias {
    std::string key;  // the alias, lower case (MCI names ignore case)
    int source;
    int playing;
    std::uint64_t start_ms;     // while playing: when it started
    std::uint64_t start_frame;  // while playing: the frame it started from
    std::uint64_t position;     // while not playing: the current frame
    int volume;
    int paused;  // held by "pause": mode "paused" until resumed
};

// One buffer on a waveOut device, in the order written.
struct SimWaveBuffer {
    OsWaveHeader* header;
    std::uint64_t end_frame;  // the run's frame at which it has played out
};

// An open waveOut device. It plays its buffers one after the other without
// a gap; a run is what it plays from a write to an idle device until its
// queue empties (or a reset), one play in the record whose samples and
// frames grow with every buffer added while it runs.
struct SimWaveDevice {
    OsHandle handle;
    int source;
    OsWaveFormat format;
    std::vector<SimWaveBuffer> queue;  // the first one plays
    std::uint64_t origin_ms;           // while playing, the run reached origin_frame at origin_ms
    std::uint64_t origin_frame;        // while paused, where the run is held
    std::uint64_t run_frames;          // frames of the run written so far
    int play_event;                    // the start or resume that this run's buffers extend
    int block;                         // the run's number when its samples are kept (keep_samples), or -1
    int paused;                        // waveOutPause: the buffers keep their place
    int ran_dry;                       // the queue emptied by playing: the next write is an underrun
    // Headers prepared on this device and not yet unprepared: Windows keeps
    // each one's buffer locked until waveOutUnprepareHeader.
    std::vector<const OsWaveHeader*> prepared;
};

// What the drivers hold open, and the index of the card's texts.
struct SimSoundDrivers {
    std::vector<SimMciAlias> aliases;
    std::vector<SimWaveDevice> devices;
    OsHandle next_device = 0x100;
    std::unordered_map<std::string, std::uint32_t> text_index;  // text -> its place in SimSoundCard::texts
};
