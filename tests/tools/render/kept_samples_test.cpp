// The samples kept for the mix: however long the runs of waveOut sound, the
// card and the sample store (which takes them from the card between passes)
// hold a bounded part of them in memory (the rest goes to spill files), the
// store reads every run back byte for byte, and the mix of a run that went
// to several spill files is the file's own samples.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/platform.h"
#include "platform/sim/sim_multimedia.h"
#include "platform/sim/sim_world.h"
#include "playback/channel_stop.h"
#include "playback/play_file.h"
#include "playback/playback_state.h"
#include "support/mix_fixture.h"
#include "tools/render/sample_store.h"

namespace {

// What the card and the store may hold in memory at any time in these tests:
// far less than the runs written, far more than a run's unspilled part.
constexpr std::uint64_t kHeldBound = 6ull << 20;
// Odd, so a spill file fills up in the middle of a buffer.
constexpr std::uint64_t kSmallSpillFile = 1000003;

// A run's byte at `at`, different for each device, so any byte out of place
// or from another run shows.
std::uint8_t pattern(int device, std::uint64_t at)
{
    return static_cast<std::uint8_t>((at >> 9) ^ (at * 131) ^ static_cast<std::uint64_t>(device * 0x5A));
}

// A waveOut device fed by hand as the plugin's ring does, its bytes noted.
struct Feeder {
    int id;
    std::uint32_t buffer_bytes;
    OsHandle device = kNoHandle;
    std::array<OsWaveHeader, 4> headers{};
    std::array<std::vector<char>, 4> buffers{};
    std::uint64_t written = 0;                      // bytes of the current run so far
    std::vector<std::vector<std::uint8_t>> runs{};  // what each run was given

    void open()
    {
        const OsWaveFormat format{1, 2, 44100, 176400, 4, 16, 0};
        ASSERT_EQ(os_wave_open(&device, &format), 0u);
        for (std::size_t i = 0; i < headers.size(); ++i) {
            buffers[i].resize(buffer_bytes);
            headers[i].data = buffers[i].data();
            headers[i].buffer_length = buffer_bytes;
            ASSERT_EQ(os_wave_prepare(device, &headers[i]), 0u);
        }
    }
    void write(std::size_t i)
    {
        if (written == 0) runs.emplace_back();
        for (std::uint32_t k = 0; k < buffer_bytes; ++k) buffers[i][k] = static_cast<char>(pattern(id, written + k));
        runs.back().insert(runs.back().end(), buffers[i].begin(), buffers[i].end());
        written += buffer_bytes;
        ASSERT_EQ(os_wave_write(device, &headers[i]), 0u);
    }
    // Writes again every buffer the device has finished (or never had).
    void refill()
    {
        for (std::size_t i = 0; i < headers.size(); ++i)
            if (!(headers[i].flags & kWaveHeaderInQueue)) write(i);
    }
    void close()
    {
        os_wave_reset(device);
        for (OsWaveHeader& h : headers) os_wave_unprepare(device, &h);
        os_wave_close(device);
    }
};

}  // namespace

class KeptSamplesTest : public MixTest {};

TEST_F(KeptSamplesTest, LongRunsStayOutOfMemoryAndReadBackWhole)
{
    kept_samples.spill_file_bytes = kSmallSpillFile;
    // Two loops streamed side by side (their buffers interleave in the spill
    // files) and a voice that plays one short run a second.
    Feeder music{1, 8820};
    Feeder ambience{2, 9600};
    Feeder voice{3, 40000};
    for (Feeder* f : {&music, &ambience, &voice}) f->open();
    std::uint64_t peak = 0;
    for (std::uint64_t ms = 0; ms < 60000; ms += 50) {
        sim_advance_to(ms);
        music.refill();
        ambience.refill();
        if (ms % 1000 == 0) {
            voice.written = 0;  // the last run has played out: a new one
            voice.write(0);
        }
        peak = std::max(peak, sim_written_bytes_held() + sample_store_bytes_held(kept_samples));
        sample_store_take(&kept_samples);
    }
    const std::uint64_t total = music.runs[0].size() + ambience.runs[0].size() + 60 * voice.buffer_bytes;
    EXPECT_GT(total, 3 * kHeldBound);
    EXPECT_LT(peak, kHeldBound);

    // One block per run, in the order they started, each the bytes given.
    ASSERT_EQ(kept_samples.blocks.size(), 62u);
    std::vector<const std::vector<std::uint8_t>*> expected;
    std::size_t voice_run = 0;
    for (const SampleBlock& b : kept_samples.blocks) {
        const int device = b.source == 0 ? 1 : b.source == 1 ? 2 : 3;
        expected.push_back(device == 1 ? &music.runs[0] : device == 2 ? &ambience.runs[0] : &voice.runs[voice_run++]);
    }
    for (std::size_t i = 0; i < kept_samples.blocks.size(); ++i) {
        SCOPED_TRACE("run " + std::to_string(i));
        const SampleBlock& b = kept_samples.blocks[i];
        ASSERT_EQ(b.bytes.size, expected[i]->size());
        EXPECT_TRUE(sample_block_bytes(b) == *expected[i]);
    }
    // Pieces that start and end anywhere: inside a span, across spans and
    // spill files, into the part still held, past the end.
    const SampleBlock& run = kept_samples.blocks[0];
    const std::uint64_t size = run.bytes.size;
    std::vector<std::uint8_t> piece(70001);
    const std::uint64_t starts[] = {0, 1, kSmallSpillFile - 3, 777777, 5 * kSmallSpillFile + 11, size - 5000};
    for (std::uint64_t at : starts) {
        SCOPED_TRACE("from " + std::to_string(at));
        const std::size_t got = sample_block_read(run, at, piece.data(), piece.size());
        ASSERT_EQ(got, std::min<std::uint64_t>(piece.size(), size - at));
        EXPECT_EQ(std::memcmp(piece.data(), music.runs[0].data() + at, got), 0);
    }
    EXPECT_EQ(sample_block_read(run, size, piece.data(), piece.size()), 0u);
    for (Feeder* f : {&music, &ambience, &voice}) f->close();
}

// A WAV loop at the mix's own format, played long enough that its run fills
// several spill files: the mix is the file's samples, pass after pass.
TEST_F(KeptSamplesTest, ASpilledRunMixesAsTheFilesSamples)
{
    kept_samples.spill_file_bytes = kSmallSpillFile;
    const Tone tone{44100, 2, 16, 12345.0 / 44100, 700, 0.5};
    const std::string file = tone_wav(tone);
    const std::string path = put("amb_loop.wav", file);
    ASSERT_EQ(play_file(&playback.ambience, path.c_str(), 1, 1000, -1), 1);
    std::uint64_t peak = 0;
    for (std::uint64_t ms = 500; ms <= 12000; ms += 500) {
        passes_until(ms, {&playback.ambience});
        peak = std::max(peak, sim_written_bytes_held() + sample_store_bytes_held(kept_samples));
        sample_store_take(&kept_samples);
    }
    stop_channel(&playback.ambience);
    sample_store_take(&kept_samples);
    ASSERT_EQ(kept_samples.blocks.size(), 1u);
    EXPECT_GT(kept_samples.blocks[0].bytes.size, 2 * kSmallSpillFile);
    EXPECT_LT(peak, 1u << 20);

    Mix mix = mixdown(12000);
    const std::size_t values = (file.size() - 44) / 2;
    for (std::size_t i = 0; i < 2 * 44100 * 11; ++i) {
        std::int16_t v;
        std::memcpy(&v, file.data() + 44 + 2 * (i % values), 2);
        ASSERT_NEAR(mix.raw[i], v, 1) << i;
    }
}
