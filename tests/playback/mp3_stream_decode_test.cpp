// The streaming decoder against minimp3's own whole-buffer loader
// (mp3dec_load_buf, what the in-memory route decoded with before): the same
// samples, channels and rate for every kind of MP3 and for damaged streams,
// read a few frames at a time with nothing allocated; and a LAME tag's
// delay and padding trimmed to exactly the encoder's input.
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
#include "platform/minimp3/mp3_gapless.h"
#include "platform/minimp3/mp3_stream_decode.h"
#include "platform/platform.h"
#include "platform/sim/sim_decoder_heap.h"
#include "platform/sim/sim_multimedia.h"
#include "platform/sim/sim_world.h"
#include "playback/audio_channel.h"
#include "playback/play_file.h"
#include "playback/playback_state.h"
#include "playback_fixture.h"

namespace {

namespace fs = std::filesystem;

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
    std::size_t requests = 0;  // decoder-heap allocations asked for
};

// The stream read to its end in reads of an odd size, as a ring asks for it
// (whole frames of samples: a multiple of the channel count), through a
// window of `window` bytes that it is handed at most `step` bytes at a time
// as it asks for more (0: as much as it asks); trimmed by its LAME tag when
// asked.
Ours streamed(const std::string& mp3, bool trim = false, std::size_t step = 0, std::size_t window = kMp3MinWindowBytes)
{
    sim_decoder_heap_reset_peak();
    static std::vector<std::uint8_t> state(mp3_stream_bytes());
    Mp3Stream* stream = reinterpret_cast<Mp3Stream*>(state.data());
    std::vector<std::uint8_t> bytes(window);
    mp3_stream_begin(stream, bytes.data(), bytes.size(), mp3.size());
    auto load = [&]() { return mp3_stream_feed(stream, bytes_of(mp3), step == 0 ? window : step) == 1; };
    load();
    Ours ours;
    int channels = 0;
    int hz = 0;
    int opened = 0;
    while ((opened = mp3_stream_open(stream, &channels, &hz)) < 0)
        if (!load()) ADD_FAILURE() << "starved with everything loaded";
    if (opened == 1) {
        if (trim) {
            const std::uint8_t* frame = nullptr;
            std::size_t size = 0;
            mp3_stream_first_frame(stream, &frame, &size);
            Mp3Gapless gapless{};
            if (mp3_read_gapless(frame, size, channels, &gapless))
                mp3_stream_trim(stream, gapless.skip, gapless.length);
        }
        std::int16_t chunk[1001 * 2];
        const std::size_t ask = static_cast<std::size_t>(1001 * channels);
        for (;;) {
            const std::size_t got = mp3_stream_read(stream, chunk, ask);
            ours.decoded.samples.insert(ours.decoded.samples.end(), chunk, chunk + got);
            if (got == ask) continue;
            if (!mp3_stream_starved(stream)) break;
            if (!load()) {
                ADD_FAILURE() << "starved with everything loaded";
                break;
            }
        }
        EXPECT_EQ(mp3_stream_read(stream, chunk, ask), 0u);
        ours.decoded.channels = channels;
        ours.decoded.hz = hz;
    }
    ours.requests = sim.decoder_heap.requests;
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

class Mp3StreamDecodeTest : public SimTest {};

TEST_F(Mp3StreamDecodeTest, MatchesTheLoaderOnEveryKindOfFileWithoutAllocating)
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
        const Ours ours = streamed(c.bytes);
        EXPECT_EQ(ours.decoded, expected) << c.name;
        EXPECT_EQ(ours.requests, 0u) << c.name;
    }
    expect_nothing_left_open();
}

TEST_F(Mp3StreamDecodeTest, DamagedStreamsDecodeAsTheLoaderDecodesThem)
{
    const std::string cbr = without_tag(variant("cbr_44k_plain.mp3"));
    const std::string vbr = variant("vbr_44k_xing.mp3");
    ASSERT_GT(cbr.size(), 20000u);
    std::string scribbled = cbr;
    for (std::size_t i = 9000; i < 9400; i += 7) scribbled[i] = static_cast<char>(i * 31);
    std::string false_syncs = cbr;
    const std::string silent = mp3_frame_44k(false, false);
    for (std::size_t i = 5000; i < 15000; i += 997) false_syncs.replace(i, 2, "\xFF\xFB");

    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"cut in the middle of a frame at the start", cbr.substr(5001)},
        {"cut at a frame that needs the reservoir", vbr.substr(vbr.size() / 2)},
        {"cut in the last frame", cbr.substr(0, cbr.size() - 100)},
        {"bytes scribbled over the middle", scribbled},
        {"false sync words", false_syncs},
        // A frame whose bit reservoir is gone yields nothing; the stream goes on.
        {"a stereo frame that cannot be decoded", cbr + silent + mp3_frame_44k(false, true) + cbr},
        // A mono frame in a stereo stream that cannot be decoded yields
        // nothing, so it does not end the stream either.
        {"a mono frame that cannot be decoded", cbr + silent + mp3_frame_44k(true, true) + cbr},
        {"only frames that cannot be decoded", mp3_frame_44k(false, true) + mp3_frame_44k(false, true)},
    };
    for (const Case& c : cases) EXPECT_EQ(streamed(c.bytes).decoded, loader(c.bytes)) << c.name;
}

// Handed its data a little at a time through a window far shorter than the
// file, the stream decodes exactly what it does from the whole: the decoder
// is given a frame only once all it may look at to accept it is in place,
// however the pieces fall, also across long runs of damage and of bytes that
// only look like frames, runs longer than the window, and a tag that is.
TEST_F(Mp3StreamDecodeTest, DataThatComesInPiecesDecodesAsTheWhole)
{
    std::string cbr = without_tag(variant("cbr_44k_plain.mp3"));
    const std::string free_format = variant("free_format_44k.mp3");
    std::string long_cbr;
    for (int i = 0; i < 12; ++i) long_cbr += cbr;  // 300 kB
    auto false_headers = [](std::size_t size) {
        std::string junk(size, '\0');
        for (std::size_t i = 0; i < junk.size(); i += 613) junk.replace(i, 4, "\xFF\xFB\x90\x64");
        return junk;
    };
    std::string scribbled = long_cbr;
    for (std::size_t i = 60000; i < 200000; i += 7) scribbled[i] = static_cast<char>(i * 31);
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"a long stream", id3_tagged(long_cbr, 300, false)},
        {"false frames between two streams", long_cbr + false_headers(150000) + long_cbr},
        {"false frames longer than the window", long_cbr + false_headers(700000) + long_cbr},
        {"a long stretch scribbled over", scribbled},
        {"free format, long", free_format + free_format + free_format + free_format},
        {"a tag longer than the window behind a tag", id3_tagged(id3_tagged(long_cbr, 400000, false), 20, false)},
    };
    struct Reading {
        std::size_t step;
        std::size_t window;
    };
    const Reading readings[] = {{4096, kMp3MinWindowBytes}, {65537, kMp3MinWindowBytes}, {0, 300000}};
    for (const Case& c : cases) {
        const Decoded expected = loader(c.bytes);
        ASSERT_FALSE(expected.samples.empty()) << c.name;
        for (const Reading& r : readings)
            EXPECT_EQ(streamed(c.bytes, false, r.step, r.window).decoded, expected)
                << c.name << ", " << r.step << " at a time into " << r.window;
    }
}

// The decoder reads a damaged granule's bits on past the main data it
// copied into a stack buffer; whatever that buffer held must not reach the
// samples (the MP3 route fuzzer kept this file).
TEST_F(Mp3StreamDecodeTest, ADamagedFrameDecodesTheSameWhateverTheStackHeld)
{
    std::ifstream in(fs::path(ST_SOURCE_DIR) /
                         "fuzz/regressions/mp3_route_fuzzer/damaged-frame-decodes-past-its-main-data",
                     std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    const std::string mp3 = "ID3" + bytes.str();
    const Decoded zeros = loader_on_painted_stack(mp3, 0x00);
    ASSERT_FALSE(zeros.samples.empty());
    EXPECT_EQ(loader_on_painted_stack(mp3, 0xA5), zeros);
    EXPECT_EQ(loader_on_painted_stack(mp3, 0x3C), zeros);
    EXPECT_EQ(streamed(mp3).decoded, zeros);
}

TEST_F(Mp3StreamDecodeTest, NothingDecodableDoesNotOpen)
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
        EXPECT_TRUE(streamed(bytes).decoded.samples.empty());
    }
}

// lame's tag records the delay and padding it added around its input, so a
// trimmed stream has exactly the input's length (make_mp3_variants.sh), and
// its samples are the untrimmed stream's from the tag's frame, the delay and
// the decoder's 529 samples on. Without a tag nothing is trimmed. (A file
// that ends in an ID3v1 tag, as lame_id3v2.mp3 does, loses its last frame to
// the loader's rule that a frame must be followed by another, and with it
// the end of its music.)
TEST_F(Mp3StreamDecodeTest, ALameTagTrimsToTheEncodersInput)
{
    struct Case {
        const char* file;
        std::size_t frames;     // the input's length
        std::size_t per_frame;  // samples per MPEG frame
    };
    const Case cases[] = {
        {"cbr_44k_info.mp3", 66150, 1152}, {"vbr_44k_xing.mp3", 66150, 1152}, {"cbr_48k.mp3", 57600, 1152},
        {"mono_44k.mp3", 52920, 1152},     {"mpeg25_11k.mp3", 13230, 576},    {"lame_id3v2.mp3", 66150, 1152},
        {"id3v1_end.mp3", 66150, 1152},
    };
    for (const Case& c : cases) {
        const std::string mp3 = variant(c.file);
        // The whole stream to its last frame: without an ID3v1 tag after it.
        const bool id3v1 = mp3.size() > 128 && mp3.compare(mp3.size() - 128, 3, "TAG") == 0;
        const Ours whole = streamed(id3v1 ? mp3.substr(0, mp3.size() - 128) : mp3);
        const Ours trimmed = streamed(mp3, true);
        const std::size_t channels = static_cast<std::size_t>(trimmed.decoded.channels);
        ASSERT_EQ(trimmed.decoded.samples.size(), c.frames * channels) << c.file;
        // The same samples, from past the silent tag frame and both delays.
        const auto& all = whole.decoded.samples;
        const auto found = std::search(all.begin(), all.end(), trimmed.decoded.samples.begin(),
                                       trimmed.decoded.samples.begin() + 2000);
        ASSERT_NE(found, all.end()) << c.file;
        const std::size_t skipped = static_cast<std::size_t>(found - all.begin()) / channels;
        EXPECT_GE(skipped, c.per_frame + 529) << c.file;
        EXPECT_TRUE(std::equal(trimmed.decoded.samples.begin(), trimmed.decoded.samples.end(), found)) << c.file;
    }
    // lame -t writes no tag, nor does it at these MPEG-2 rates.
    for (const char* untagged : {"cbr_44k_plain.mp3", "mpeg2_24k.mp3"}) {
        const std::string plain = variant(untagged);
        EXPECT_EQ(streamed(plain, true).decoded, loader(plain)) << untagged;
    }
}

// Damaged tags: the figures must add up, and nothing is read past the bytes.
TEST_F(Mp3StreamDecodeTest, ADamagedTagTrimsNothing)
{
    const std::string mp3 = variant("cbr_44k_info.mp3");
    const std::size_t at = mp3.find("Info");
    ASSERT_NE(at, std::string::npos);
    std::string no_count = mp3;
    no_count[at + 7] = '\0';  // flags without the frame count
    std::string too_much = mp3;
    too_much.replace(at + 8, 4, std::string("\0\0\0\x01", 4));  // one frame, less than delay and padding
    const std::string cases[] = {no_count, too_much};
    for (const std::string& bytes : cases) EXPECT_EQ(streamed(bytes, true).decoded, loader(bytes));

    Mp3Gapless gapless{};
    for (std::size_t size = 0; size < 200; ++size) {
        std::vector<std::uint8_t> cut(mp3.begin() + static_cast<std::ptrdiff_t>(at) - 36,
                                      mp3.begin() + static_cast<std::ptrdiff_t>(at) - 36 +
                                          static_cast<std::ptrdiff_t>(size));
        EXPECT_EQ(mp3_read_gapless(cut.data(), cut.size(), 2, &gapless), size >= 180 ? 1 : 0) << size;
    }
}

// On a channel, a loop of an MP3 that ends in an ID3v1 tag plays the
// encoder's input over and over, its last frame included: what the sound
// card is given (and a mix renders) is each trimmed pass back to back.
class Mp3LoopTest : public PlaybackTest {};

TEST_F(Mp3LoopTest, ALoopThatEndsInAnId3v1TagPlaysTheEncodersWholeInputEachPass)
{
    const std::string mp3 = variant("id3v1_end.mp3");
    ASSERT_EQ(mp3.compare(mp3.size() - 128, 3, "TAG"), 0);
    const std::vector<std::int16_t> pass = streamed(mp3, true).decoded.samples;
    ASSERT_EQ(pass.size(), 66150u * 2);
    const std::string path = put("loop.mp3", id3_tagged(mp3, 100, false));
    sim_heal();
    sim_fail(SimFault::mci_open, "*.mp3");
    sim.sound.keep_samples = 1;
    ASSERT_EQ(play_file(&playback.ambience, path.c_str(), 1, 1000, -1), 1);
    play_out(&playback.ambience, 4000);
    playback.ambience.loop = 0;  // the pass under way ends the sound
    play_out(&playback.ambience);
    ASSERT_EQ(playback.ambience.active, 0);

    const std::vector<std::uint8_t> bytes = last_run();
    std::vector<std::int16_t> played(bytes.size() / 2);
    std::memcpy(played.data(), bytes.data(), played.size() * 2);
    ASSERT_GE(played.size(), 3 * pass.size());
    ASSERT_EQ(played.size() % pass.size(), 0u);
    for (std::size_t i = 0; i < played.size(); ++i) ASSERT_EQ(played[i], pass[i % pass.size()]) << i;
    EXPECT_EQ(sim.sound.sources.back().underruns, 0);
    expect_nothing_left_open();
}

TEST_F(Mp3LoopTest, ALoopWhoseTrimLeavesNothingEndsInsteadOfGoingRoundForEver)
{
    // The LAME tag's own frame alone: all of its silence falls before the
    // trimmed start, so every pass yields nothing.
    const std::string mp3 = variant("cbr_44k_info.mp3");
    const std::size_t info = mp3.find("Info");
    ASSERT_NE(info, std::string::npos);
    const std::size_t audio = mp3.find("\xFF\xFB", info);
    ASSERT_NE(audio, std::string::npos);
    const std::string path = put("tag_only.mp3", id3_tagged(mp3.substr(0, audio), 100, false));
    sim_heal();
    sim_fail(SimFault::mci_open, "*.mp3");
    // Nothing to queue, so nothing starts.
    EXPECT_EQ(play_file(&playback.ambience, path.c_str(), 1, 1000, -1), 0);
    play_out(&playback.ambience, 2000);
    EXPECT_EQ(playback.ambience.active, 0);
    expect_nothing_left_open();
}

}  // namespace
