// The simulated sound card's records (sim_multimedia.h runs the card): what
// it did, kept for tests, the mixer and the timeline, and what its drivers
// hold open.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/platform.h"
#include "platform/sim/sim_audio_format.h"
#include "platform/sim/sim_host.h"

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
    int block;             // start on waveOut with keep_samples: index in sim.sound.blocks; else -1
};

// One MCI command string as sent. Texts are kept once in sim.sound.texts.
struct SimMciRecord {
    std::uint64_t time_ms;
    std::uint32_t text;    // the command
    std::uint32_t result;  // 0 or the MCI error code
    std::uint32_t reply;   // what was written to the reply buffer ("" when none)
};

// The bytes of one run of a waveOut device (kept with keep_samples): every
// buffer written from a write to the idle device until it runs out or is
// reset, one after the other. A long run would hold a mission's length of
// sound, so the card keeps only a bounded part of all runs in memory and
// moves the rest to spill files of its own (each at most
// sim.sound.spill_file_bytes) in a private folder that goes with the world;
// read a run with sim_sample_block_read.
struct SimSampleSpan {
    int file;              // the spill file
    std::uint64_t at;      // where in it
    std::uint64_t offset;  // where in the run
    std::uint64_t bytes;
};
struct SimSampleBlock {
    int source;
    std::uint64_t size;                  // bytes of the run so far
    std::vector<SimSampleSpan> spilled;  // its first bytes, in order
    std::vector<std::uint8_t> held;      // the rest, in memory
};

struct SimSoundCard {
    int keep_samples;                             // copy the bytes of every waveOut run into blocks
    std::uint64_t spill_file_bytes = 1ull << 30;  // a spill file's size, within any host's fseek
    // For tests of odd drivers: while override_mode is set, every accepted
    // "status <alias> mode" answers mode_reply (which may be empty).
    int override_mode;
    std::string mode_reply;
    std::vector<std::string> texts;
    std::vector<SimMciRecord> commands;
    std::vector<SimSoundSource> sources;
    std::vector<SimSoundEvent> events;
    std::vector<SimSampleBlock> blocks;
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
    int block;                         // the run's samples (keep_samples), or -1
    int paused;                        // waveOutPause: the buffers keep their place
    int ran_dry;                       // the queue emptied by playing: the next write is an underrun
    // Headers prepared on this device and not yet unprepared: Windows keeps
    // each one's buffer locked until waveOutUnprepareHeader.
    std::vector<const OsWaveHeader*> prepared;
};

// Where the kept samples beyond what memory holds go: files in a private
// folder, both let go with the world (the files close first).
struct SimSampleSpill {
    SimPrivateFolder folder;                                           // made on the first spill
    std::vector<std::unique_ptr<std::FILE, SimHostFileCloser>> files;  // opened in turn as each fills up
    std::uint64_t last_size = 0;                                       // bytes in the last file
    std::uint64_t held = 0;                                            // bytes in every block's `held`
    bool failed = false;  // a write failed (a full disk): memory holds the rest
};

// What the drivers hold open, and the index of the card's texts.
struct SimSoundDrivers {
    std::vector<SimMciAlias> aliases;
    std::vector<SimWaveDevice> devices;
    OsHandle next_device = 0x100;
    std::unordered_map<std::string, std::uint32_t> text_index;  // text -> its place in SimSoundCard::texts
    SimSampleSpill spill;
};
