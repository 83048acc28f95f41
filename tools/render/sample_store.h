// The samples that waveOut played in a replay, kept for the mixdown. The
// sound card holds what was written only until it is taken
// (sim_take_written_samples); the replay's loop moves it here between
// passes. However long the runs, the store holds a bounded part of them in
// memory and moves the rest to spill files (each at most spill_file_bytes)
// in a private folder that goes with the store.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "platform/sim/sim_host.h"
#include "tools/audio/sample_pieces.h"

// Every byte of one run of a waveOut device, in order.
struct SampleBlock {
    int source = -1;  // index in sim.sound.sources
    SamplePieces bytes;
};

struct SampleStore {
    std::uint64_t spill_file_bytes = 1ull << 30;                       // a spill file's size, within any host's fseek
    std::vector<SampleBlock> blocks;                                   // by run: the `block` of its start event
    SimPrivateFolder folder;                                           // made on the first spill
    std::vector<std::unique_ptr<std::FILE, SimHostFileCloser>> files;  // opened in turn as each fills up
    std::uint64_t last_size = 0;                                       // bytes in the last file
    std::uint64_t held = 0;                                            // bytes in every block's `held`
    bool failed = false;  // a spill failed (a full disk): memory holds the rest
};

// Moves what the sound card was given since the last take into the store,
// spilling what memory need not hold.
void sample_store_take(SampleStore* store);

// Bytes of samples the store holds in memory: bounded whatever the length of
// the runs.
std::uint64_t sample_store_bytes_held(const SampleStore& store);

// Lets every sample go, the spill files first, then their folder.
void sample_store_clear(SampleStore* store);

// The run's bytes from `offset` (sample_pieces_read), and all of them.
std::size_t sample_block_read(const SampleBlock& block, std::uint64_t offset, std::uint8_t* out, std::size_t size);
std::vector<std::uint8_t> sample_block_bytes(const SampleBlock& block);
