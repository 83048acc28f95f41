// mp3_decode_whole against minimp3's own whole-buffer loader (mp3dec_load_buf,
// what the in-memory route decoded with before): the same samples, channels
// and rate for every kind of MP3 and for damaged streams, from one
// allocation of exactly the decoded size that is never grown.
//
// The MP3s come from make_mp3_variants.sh (sox and lame), run by CTest
// before these tests into ST_MP3_VARIANTS; the cases that no encoder writes
// are built here from them.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "minimp3_ex.h"
#include "platform/minimp3/mp3_whole_decode.h"
#include "platform/platform.h"
#include "platform/sim/sim_decoder_heap.h"
#include "platform/sim/sim_world.h"
#include "playback_fixture.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kNoCap = 1073741823;

struct Decoded {
    std::vector<std::int16_t> samples;
    int channels = 0;
    int hz = 0;
};

bool operator==(const Decoded& a, const Decoded& b)
{
    return a.samples == b.samples && a.channels == b.channels && a.hz == b.hz;
}

std::ostream& operator<<(std::ostream& out, const Decoded& d)
{
    return out << d.samples.size() << " samples, " << d.channels << " channels, " << d.hz << " Hz";
}

const std::uint8_t* bytes_of(const std::string& s)
{
    return reinterpret_cast<const std::uint8_t*>(s.data());
}

// The loader, as the in-memory route called it: a zeroed decoder, the
// record it fills read as the result.
Decoded loader(const std::string& mp3)
{
    static mp3dec_t decoder;
    std::memset(&decoder, 0, sizeof decoder);
    mp3dec_file_info_t info;
    mp3dec_load_buf(&decoder, bytes_of(mp3), mp3.size(), &info, nullptr, nullptr);
    Decoded d;
    if (info.buffer) {
        d.samples.assign(info.buffer, info.buffer + info.samples);
        d.channels = info.channels;
        d.hz = info.hz;
    }
    os_decoder_free(info.buffer);
    return d;
}

struct Ours {
    Decoded decoded;
    std::size_t requests = 0;    // decoder-heap allocations asked for
    std::size_t peak_bytes = 0;  // the most the decoder held at once
};

Ours whole(const std::string& mp3, std::size_t cap = kNoCap)
{
    sim_decoder_heap_reset_peak();
    const std::size_t before = sim_decoder_heap.live_bytes;
    Mp3WholeDecode pcm{};
    Ours ours;
    if (mp3_decode_whole(bytes_of(mp3), mp3.size(), cap, &pcm)) {
        ours.decoded.samples.assign(pcm.samples, pcm.samples + pcm.count);
        ours.decoded.channels = pcm.channels;
        ours.decoded.hz = pcm.hz;
        EXPECT_NE(pcm.layer, 0);
        os_decoder_free(pcm.samples);
    } else {
        EXPECT_EQ(pcm.samples, nullptr);
    }
    ours.requests = sim_decoder_heap.requests;
    ours.peak_bytes = sim_decoder_heap.peak_bytes - before;
    return ours;
}

std::string variant(const std::string& name)
{
    std::ifstream in(fs::path(ST_MP3_VARIANTS) / name, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The audio of an MP3 without lame's info frame: frames from the first
// sync word on (the variants begin with a frame or an ID3v2 tag).
std::string without_tag(const std::string& mp3)
{
    if (mp3.compare(0, 3, "ID3") != 0) return mp3;
    std::size_t size = ((mp3[6] & 0x7f) << 21) | ((mp3[7] & 0x7f) << 14) | ((mp3[8] & 0x7f) << 7) | (mp3[9] & 0x7f);
    return mp3.substr(10 + size);
}

// An APEv2 tag with one item, header and footer, as taggers append it.
std::string ape_tag()
{
    const std::string item = le32(11) + le32(0) + "Title" + std::string(1, '\0') + "SoundTether";
    const std::string size = le32(static_cast<std::uint32_t>(item.size() + 32));
    const std::string header = "APETAGEX" + le32(2000) + size + le32(1) + le32(0xA0000000u) + std::string(8, '\0');
    const std::string footer = "APETAGEX" + le32(2000) + size + le32(1) + le32(0x80000000u) + std::string(8, '\0');
    return header + item + footer;
}

// Fills the stack below its caller with one byte, as the calls before a
// decode leave it.
__attribute__((noinline)) void paint_stack(unsigned char byte)
{
    volatile unsigned char area[96 * 1024];
    for (std::size_t i = 0; i < sizeof area; ++i) area[i] = byte;
}

__attribute__((noinline)) Decoded loader_on_painted_stack(const std::string& mp3, unsigned char byte)
{
    paint_stack(byte);
    return loader(mp3);
}

class Mp3WholeDecodeTest : public SimTest {};

TEST_F(Mp3WholeDecodeTest, MatchesTheLoaderOnEveryKindOfFileInOneExactAllocation)
{
    const std::string cbr = variant("cbr_44k_info.mp3");
    const std::string cbr48 = variant("cbr_48k.mp3");
    ASSERT_FALSE(cbr.empty()) << "make_mp3_variants.sh has not run into " << ST_MP3_VARIANTS;
    struct Case {
        std::string name;
        std::string bytes;
    };
    std::vector<Case> cases;
    for (const auto& entry : fs::directory_iterator(ST_MP3_VARIANTS))
        cases.push_back({entry.path().filename().string(), variant(entry.path().filename().string())});
    cases.push_back({"4096 zero bytes after an ID3v2 tag", id3_tagged(std::string(4096, '\0') + cbr, 300, false)});
    cases.push_back({"an APE tag at the end", cbr + ape_tag()});
    std::string ape_then_id3v1 = variant("id3v1_end.mp3");
    ape_then_id3v1.insert(ape_then_id3v1.size() - 128, ape_tag());
    cases.push_back({"an APE and an ID3v1 tag at the end", ape_then_id3v1});
    cases.push_back({"the rate changes mid-file: the loader stops there", cbr + cbr48});
    cases.push_back({"mono, then stereo: the loader stops there", variant("mono_44k.mp3") + cbr});
    cases.push_back({"MPEG-2 after MPEG-1 at the same channels", cbr + variant("mpeg2_24k.mp3")});
    cases.push_back({"a tag behind a tag", id3_tagged(id3_tagged(cbr, 50, false), 20, false)});

    for (const Case& c : cases) {
        const Decoded expected = loader(c.bytes);
        ASSERT_FALSE(expected.samples.empty()) << c.name;
        const Ours ours = whole(c.bytes);
        EXPECT_EQ(ours.decoded, expected) << c.name;
        EXPECT_EQ(ours.requests, 1u) << c.name;
        EXPECT_EQ(ours.peak_bytes, expected.samples.size() * 2) << c.name;
    }
    expect_nothing_left_open();
}

TEST_F(Mp3WholeDecodeTest, DamagedStreamsDecodeAsTheLoaderDecodesThem)
{
    const std::string cbr = without_tag(variant("cbr_44k_plain.mp3"));
    const std::string vbr = variant("vbr_44k_xing.mp3");
    ASSERT_GT(cbr.size(), 20000u);
    std::string scribbled = cbr;
    for (std::size_t i = 9000; i < 9400; i += 7) scribbled[i] = static_cast<char>(i * 31);
    std::string false_syncs = cbr;
    const std::string silent = mp3_frame_44k(false, false);
    for (std::size_t i = 5000; i < 15000; i += 997) false_syncs.replace(i, 2, "\xFF\xFB");

    // 0: one allocation or two, whatever the damage makes of the stream.
    struct Case {
        const char* name;
        std::string bytes;
        std::size_t requests;
    };
    const Case cases[] = {
        {"cut in the middle of a frame at the start", cbr.substr(5001), 0},
        {"cut at a frame that needs the reservoir", vbr.substr(vbr.size() / 2), 0},
        {"cut in the last frame", cbr.substr(0, cbr.size() - 100), 0},
        {"bytes scribbled over the middle", scribbled, 0},
        {"false sync words", false_syncs, 0},
        // A frame whose bit reservoir is gone counts by its header, yields
        // nothing and leaves a little room unused.
        {"a stereo frame that cannot be decoded", cbr + silent + mp3_frame_44k(false, true) + cbr, 1},
        // A mono frame in a stereo stream ends the header walk, but its
        // decoding fails, so the loader plays on: the decoded samples
        // outnumber the count, and a second allocation holds them all.
        {"a mono frame that cannot be decoded", cbr + silent + mp3_frame_44k(true, true) + cbr, 2},
        {"only frames that cannot be decoded", mp3_frame_44k(false, true) + mp3_frame_44k(false, true), 1},
    };
    for (const Case& c : cases) {
        const Decoded expected = loader(c.bytes);
        const Ours ours = whole(c.bytes);
        EXPECT_EQ(ours.decoded, expected) << c.name;
        if (c.requests != 0) {
            EXPECT_EQ(ours.requests, c.requests) << c.name;
        }
        EXPECT_LE(ours.requests, 2u) << c.name;
        EXPECT_EQ(sim.accounting.live_decoder_buffers, 0) << c.name;
    }
}

// The decoder reads a damaged granule's bits on past the main data it
// copied into a stack buffer; whatever that buffer held must not reach the
// samples (the MP3 route fuzzer kept this file).
TEST_F(Mp3WholeDecodeTest, ADamagedFrameDecodesTheSameWhateverTheStackHeld)
{
    std::ifstream in(fs::path(ST_SOURCE_DIR) / "fuzz/regressions/mp3_route_fuzzer/damaged-frame-decodes-past-its-main-data",
                     std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    const std::string mp3 = "ID3" + bytes.str();
    const Decoded zeros = loader_on_painted_stack(mp3, 0x00);
    ASSERT_FALSE(zeros.samples.empty());
    EXPECT_EQ(loader_on_painted_stack(mp3, 0xA5), zeros);
    EXPECT_EQ(loader_on_painted_stack(mp3, 0x3C), zeros);
    EXPECT_EQ(whole(mp3).decoded, zeros);
}

TEST_F(Mp3WholeDecodeTest, NothingDecodableAllocatesNothing)
{
    const std::string cases[] = {
        "",
        std::string(5000, '\0'),
        std::string(5000, '\xFF'),
        id3_tagged(std::string(100, 'x'), 0, false),
        id3_tagged(variant("cbr_44k_plain.mp3"), 400000, false).substr(0, 30000),  // the tag claims more
    };
    for (const std::string& bytes : cases) {
        EXPECT_EQ(loader(bytes).samples.size(), 0u);
        const Ours ours = whole(bytes);
        EXPECT_TRUE(ours.decoded.samples.empty());
        EXPECT_EQ(ours.requests, 0u);
    }
    expect_nothing_left_open();
}

TEST_F(Mp3WholeDecodeTest, EveryRefusedAllocationIsAFailedDecodeWithNothingHeld)
{
    const std::string plain = without_tag(variant("cbr_44k_plain.mp3"));
    const std::size_t bytes = loader(plain).samples.size() * 2;
    // The header count stops at the mono frame; decoding goes on past it.
    const std::string twice = plain + mp3_frame_44k(false, false) + mp3_frame_44k(true, true) + plain;
    ASSERT_EQ(whole(twice).requests, 2u);
    sim.faults = {SimFaultRule{SimFault::decoder_alloc, ""}};
    whole(twice);
    const std::size_t first = sim_decoder_heap.last_request;
    sim.faults.clear();
    ASSERT_LT(first, loader(twice).samples.size() * 2);

    struct Case {
        const char* name;
        const std::string& mp3;
        SimFaultRule rule;
        std::size_t requests;
    };
    const Case cases[] = {
        {"every allocation refused", plain, {SimFault::decoder_alloc, ""}, 1},
        {"one byte short", plain, {SimFault::decoder_alloc_above, std::to_string(bytes - 1)}, 1},
        {"the first of two refused", twice, {SimFault::decoder_alloc, ""}, 1},
        {"the second of two refused", twice, {SimFault::decoder_alloc_above, std::to_string(first)}, 2},
    };
    for (const Case& c : cases) {
        sim.faults = {c.rule};
        const Ours ours = whole(c.mp3);
        EXPECT_TRUE(ours.decoded.samples.empty()) << c.name;
        EXPECT_EQ(ours.requests, c.requests) << c.name;
        expect_nothing_left_open();
    }
    sim.faults = {SimFaultRule{SimFault::decoder_alloc_above, std::to_string(bytes)}};
    EXPECT_EQ(whole(plain).decoded.samples.size() * 2, bytes);
    sim.faults.clear();
}

TEST_F(Mp3WholeDecodeTest, MoreSamplesThanTheCapAreRefusedBeforeAnyAllocation)
{
    const std::string mono = variant("mono_44k.mp3");
    const std::size_t count = loader(mono).samples.size();
    EXPECT_EQ(whole(mono, count).decoded.samples.size(), count);
    const Ours capped = whole(mono, count - 1);
    EXPECT_TRUE(capped.decoded.samples.empty());
    EXPECT_EQ(capped.requests, 0u);
    expect_nothing_left_open();
}

}  // namespace
