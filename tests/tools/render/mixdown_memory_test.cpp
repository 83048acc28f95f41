// The mixdown's memory follows what plays, not the files: a WAV whose rate
// the converter cannot take is refused with one note, and a long WAV at a low
// rate that plays for a few seconds is rendered in blocks. The heap is
// measured through the address sanitizer's allocation hooks, so this runs in
// the sanitizer build (the suite's) and is skipped in others.
#include <gtest/gtest.h>

#include <cstddef>

#include "platform/sim/sim_multimedia.h"
#include "platform/sim/sim_world.h"
#include "support/mix_fixture.h"
#include "tools/render/mixdown.h"

#if defined(__SANITIZE_ADDRESS__)
#define ST_HEAP_METER 1
extern "C" {
int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, std::size_t),
                                              void (*free_hook)(const volatile void*));
std::size_t __sanitizer_get_allocated_size(const volatile void* p);
}
#else
#define ST_HEAP_METER 0
#endif

namespace {

struct HeapMeter {
    long long live;
    long long peak;
};
[[maybe_unused]] HeapMeter meter;

#if ST_HEAP_METER
void on_malloc(const volatile void*, std::size_t size)
{
    meter.live += static_cast<long long>(size);
    if (meter.live > meter.peak) meter.peak = meter.live;
}

void on_free(const volatile void* p)
{
    meter.live -= static_cast<long long>(__sanitizer_get_allocated_size(p));
}
#endif

// A stereo 16-bit PCM WAV of `bytes` bytes in all at `rate` Hz.
[[maybe_unused]] std::string low_rate_wav(std::uint32_t rate, std::size_t bytes)
{
    std::string wav = tone_wav(Tone{rate, 2, 16, 0.0, 0, 0.5});
    const std::uint32_t data = static_cast<std::uint32_t>(bytes - 44);
    auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) wav[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    put32(4, data + 36);
    put32(40, data);
    wav.resize(44);
    for (std::size_t i = 0; i < data; ++i) wav += static_cast<char>(i % 7 == 0 ? 0x40 : 0x00);
    return wav;
}

}  // namespace

class MixdownMemoryTest : public MixTest {};

TEST_F(MixdownMemoryTest, LowRateWavsMixInMemoryThatFollowsWhatPlays)
{
#if !ST_HEAP_METER
    GTEST_SKIP() << "the heap is measured in the address sanitizer build";
#else
    static bool hooked = __sanitizer_install_malloc_and_free_hooks(on_malloc, on_free) != 0;
    ASSERT_TRUE(hooked);
    struct Case {
        const char* name;
        std::uint32_t rate;
        std::size_t bytes;
        std::uint64_t played_ms;
        const char* note;  // expected note, or null when it renders
    };
    // Played whole at the mix rate the 173 Hz file would take 536 MB of
    // floats; the bound below is what a few blocks, a decoder and a
    // converter need, however long the play.
    const Case cases[] = {
        {"556-byte stereo WAV at 1 Hz", 1, 556, 2000, "the converter cannot take 1 Hz"},
        {"1 MiB stereo WAV at 173 Hz, 2 s of it", 173, 1 << 20, 2000, nullptr},
        {"1 MiB stereo WAV at 173 Hz, 20 s of it", 173, 1 << 20, 20000, nullptr},
    };
    constexpr long long kBound = 4ll << 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        const std::string path = put("low.wav", low_rate_wav(c.rate, c.bytes));
        sim_advance_to(1000);
        // The plugin's drivers refuse such rates; mpegvideo opens any PCM WAV.
        mci("open \"" + path + "\" type mpegvideo alias kavrivoice");
        mci("play kavrivoice from 0");
        sim_advance_to(1000 + c.played_ms);
        mci("stop kavrivoice");
        mci("close kavrivoice");

        const std::uint64_t end_ms = 1000 + c.played_ms + 500;
        MixdownResult measured;
        std::string error;
        sample_store_take(&kept_samples);
        meter.live = 0;
        meter.peak = 0;
        EXPECT_TRUE(write_mixdown(make_test_folder("out") + "/mix.wav", "--mix", end_ms, sim.trace, kept_samples, false,
                                  &measured, &error))
            << error;
        EXPECT_LT(meter.peak, kBound);

        std::vector<std::string> notes;
        Mix mix = mixdown(end_ms, &notes);
        if (c.note) {
            ASSERT_EQ(notes.size(), 1u);
            EXPECT_NE(notes[0].find(c.note), std::string::npos) << notes[0];
            EXPECT_EQ(rms(mix.left, 0, static_cast<double>(1500 + c.played_ms)), 0.0);
        } else {
            EXPECT_TRUE(notes.empty()) << notes.front();
            EXPECT_GT(rms(mix.left, 1000, static_cast<double>(1000 + c.played_ms)), 0.01);
            EXPECT_EQ(rms(mix.left, static_cast<double>(1000 + c.played_ms) + 0.05,
                          static_cast<double>(1500 + c.played_ms)),
                      0.0);
        }
    }
#endif
}
