// A sound file read from the host a piece at a time, never whole: a WAV
// through libsndfile's virtual I/O, an MP3 walked by the sound card's decoder
// through a window. The mixdown reads the files that play this way, and the
// authors' check measures every file this way, so neither holds a file.
#pragma once

#include <sndfile.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/sim/sim_audio_file.h"

// What holds a WAV's header, but for one with long chunks before its data.
constexpr std::uint64_t kWavHeadBytes = 64 * 1024;

// An open host file and its size, as libsndfile's virtual I/O reads it.
struct HostSoundFile {
    std::FILE* file = nullptr;  // not owned
    sf_count_t size = 0;
};

// libsndfile on an open host file, from its start; null when it cannot read
// it (info then says nothing).
SNDFILE* open_host_sound(HostSoundFile* file, SF_INFO* info);

// Where an MP3's audio begins: past its ID3v2 tag, as the sound card's walk
// skips it (head: the file's first bytes, at least 10 when it has them).
std::uint64_t mp3_audio_start(const std::uint8_t* head, std::size_t head_size, std::uint64_t size);

// An MP3's bytes on their way to a walk. The window is topped up whenever
// less than a look-ahead lies before the decoder, which looks a few frames
// ahead to find its stream: with that much (or the file's end) before it, it
// decodes what it would from the whole file, unless the file hides more junk
// than the look-ahead.
struct Mp3Window {
    std::FILE* file = nullptr;    // not owned
    std::uint64_t file_left = 0;  // bytes not yet in the window
    std::vector<std::uint8_t> bytes;
};

// Starts `walk` on the audio of the MP3 file (`size` bytes, read from its
// start), taking at most its first `limit` bytes. False when its tag claims
// more than the file holds or the file cannot be read.
bool mp3_window_begin(Mp3Window* window, SimMp3Walk* walk, std::FILE* file, std::uint64_t size, std::uint64_t limit);

// Moves what the walk has left to the window's start and reads more after
// it, when the walk nears its end. A short read ends the file there.
void mp3_window_top_up(Mp3Window* window, SimMp3Walk* walk);

// A WAV file's measurement exactly as the sound card makes it from the first
// kMeasuredHeadBytes of the file, read from its head alone when that is the
// same: when no "fmt ", "data" or "fact" chunk follows its data chunk (most
// files). False, with kind none, when the sound card would not measure it as
// a WAV.
bool measure_wav_head(std::FILE* file, const std::string& real_path, std::uint64_t size, SimAudioFile* audio);
