// The simulated sound card's events as its two drivers (sim_mci.cpp,
// sim_waveout.cpp) record them, and the sounds that run out as virtual time
// moves, recorded in the order they end.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/sim/sim_sound_card.h"

// Records one event of a source in sim.sound.events.
void sim_record_sound(std::uint64_t time_ms, SimSoundEventKind kind, int source, std::uint64_t frame = 0,
                      std::uint64_t frames = 0, int volume = -1, int block = -1);

// Frames played since `start_ms`, at most `limit`.
std::uint64_t sim_frames_since(std::uint64_t start_ms, std::uint32_t rate, std::uint64_t limit);

// A sound that played to its end on its own: when, and the frame it reached.
struct SimSoundEnd {
    std::uint64_t time_ms;
    int source;
    std::uint64_t frame;
};

// The sounds of each driver whose length has passed by now, marked ended
// (their aliases stopped, their buffers done) and added to `ended`.
void sim_mci_settle(std::vector<SimSoundEnd>* ended);
void sim_wave_settle(std::vector<SimSoundEnd>* ended);

// Ends every sound whose length has passed, recording the ends in the order
// they happened. Every driver call settles first.
void sim_settle_sounds();
