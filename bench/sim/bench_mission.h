// A mission generated for the simulator's benchmarks in a temporary folder:
// PollMs 50, a stage every 30 seconds, each with a voice line; a looped
// music track that crossfades to the next every six stages; looped ambience
// that changes every ten; an effect every third. The sounds are made with
// sox (and lame for the music) at the rates a mission folder mixes: 44100 Hz
// stereo MP3 music, 48000 Hz stereo and 22050 Hz mono WAV ambience, 22050 Hz
// mono voices (one in five an MP3), a 44100 Hz mono effect. Stages share
// their files through hard links, so a long mission costs no disk; the
// folder goes when the program ends.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

struct BenchMission {
    bool ready = false;
    std::string error;
    std::filesystem::path root;  // the game folder; scenario.txt lies in it
};

// A mission that ends (the scenario's "end") at end_ms.
BenchMission make_bench_mission(std::uint64_t end_ms);
