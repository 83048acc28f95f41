// The route play_file takes for a file, decided by the plugin's own steps in
// the check's simulated world, and what the route or the file's sound costs
// its author.
#pragma once

#include <cstdint>

#include "platform/sim/sim_audio_file.h"
#include "playback/mp3_player.h"
#include "tools/check/check_findings.h"

// A file's size and its first bytes (as many as it has, up to 10).
struct FileHead {
    std::uint64_t size;  // 0: empty, or it cannot be read
    std::uint8_t bytes[kMp3Id3HeaderSize];
};

// The route play_file takes for the file, and why (f->route, f->why,
// f->in_memory_fallback): the WAV player's reading of the file's chunk
// headers, the MCI open (the simulated drivers answer from the measurement),
// the in-memory route's reading of the ID3v2 header (`head`: the file's
// first bytes) and the decoder's walk that measured the file. Nothing is
// decoded again.
void probe_route(CheckedFile* f, const FileHead& head, const SimAudioFile& measured);

// What the route the file takes costs its author, each with the fix
// (f->warnings).
void warn_of_route(CheckedFile* f);
