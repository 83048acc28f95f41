#include "tools/render/sample_store.h"

#include <algorithm>
#include <string>

#include "platform/sim/sim_multimedia.h"

namespace {

// A run moves its bytes out kSpillChunk at a time while it plays; once all
// the runs hold more than kHeldBudget, what every run holds goes too.
constexpr std::size_t kSpillChunk = 256 * 1024;
constexpr std::uint64_t kHeldBudget = 4ull << 20;

// The spill file that takes the next bytes: null when none can be made.
std::FILE* spill_file(SampleStore* store)
{
    if (!store->files.empty() && store->last_size < store->spill_file_bytes) return store->files.back().get();
    if (store->folder.path.empty() && !sim_host_make_private_folder(&store->folder.path)) return nullptr;
    std::FILE* f = sim_host_open_file(store->folder.path + "/samples" + std::to_string(store->files.size()) + ".raw",
                                      "w+b");
    if (!f) return nullptr;
    store->files.emplace_back(f);
    store->last_size = 0;
    return f;
}

// Moves the bytes a run holds to the spill files. What cannot be written
// (a full disk) stays in memory: the mix is right, only heavier.
void spill_block(SampleStore* store, SamplePieces* b)
{
    std::size_t done = 0;
    while (done < b->held.size() && !store->failed) {
        std::FILE* f = spill_file(store);
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(b->held.size() - done,
                                                                               store->spill_file_bytes -
                                                                                   store->last_size));
        if (!f || std::fseek(f, 0, SEEK_END) != 0 || std::fwrite(b->held.data() + done, 1, n, f) != n) {
            store->failed = true;
            break;
        }
        const std::uint64_t offset = b->size - b->held.size() + done;
        SampleSpan* last = b->spilled.empty() ? nullptr : &b->spilled.back();
        if (last && last->file == f && last->at + last->bytes == store->last_size) last->bytes += n;
        else b->spilled.push_back(SampleSpan{f, store->last_size, offset, n});
        store->last_size += n;
        done += n;
    }
    b->held.erase(b->held.begin(), b->held.begin() + static_cast<std::ptrdiff_t>(done));
    store->held -= done;
}

}  // namespace

void sample_store_take(SampleStore* store)
{
    for (SimWrittenSamples& w : sim_take_written_samples()) {
        if (w.block < 0) continue;
        const std::size_t index = static_cast<std::size_t>(w.block);
        if (index >= store->blocks.size()) store->blocks.resize(index + 1);
        SampleBlock& block = store->blocks[index];
        block.source = w.source;
        SamplePieces& b = block.bytes;
        b.held.insert(b.held.end(), w.bytes.begin(), w.bytes.end());
        b.size += w.bytes.size();
        store->held += w.bytes.size();
        if (b.held.size() >= kSpillChunk) spill_block(store, &b);
    }
    if (store->held <= kHeldBudget || store->failed) return;
    for (SampleBlock& block : store->blocks) {
        spill_block(store, &block.bytes);
        block.bytes.held.shrink_to_fit();
    }
}

std::uint64_t sample_store_bytes_held(const SampleStore& store)
{
    return store.held;
}

void sample_store_clear(SampleStore* store)
{
    store->blocks.clear();
    store->files.clear();
    store->folder.release();
    *store = SampleStore{};
}

std::size_t sample_block_read(const SampleBlock& block, std::uint64_t offset, std::uint8_t* out, std::size_t size)
{
    return sample_pieces_read(block.bytes, offset, out, size);
}

std::vector<std::uint8_t> sample_block_bytes(const SampleBlock& block)
{
    return sample_pieces_bytes(block.bytes);
}
