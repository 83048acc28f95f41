// The in-memory MP3 route: the ID3v2 rule with its footer, the file limits,
// decoding, the volume baked into the samples, waveOut failures, and the loop.
#include <algorithm>
#include <cstring>
#include <filesystem>

#include "minimp3_ex.h"
#include "platform/sim/sim_decoder_heap.h"
#include "platform/sim/sim_multimedia.h"
#include "platform/sim/sim_world.h"
#include "playback/audio_channel.h"
#include "playback/channel_stop.h"
#include "playback/mci_player.h"
#include "playback/mp3_player.h"
#include "playback/play_file.h"
#include "playback/playback_state.h"
#include "playback/wave_stream.h"
#include "playback_fixture.h"
#include "runtime/settings.h"

namespace {

using Lines = std::vector<std::string>;

// What the decoder makes of bytes, as 16-bit samples (empty when nothing).
std::vector<std::int16_t> reference_decode(const std::string& bytes)
{
    static mp3dec_t decoder;
    mp3dec_file_info_t info;
    std::memset(&decoder, 0, sizeof decoder);
    mp3dec_load_buf(&decoder, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), &info, nullptr,
                    nullptr);
    std::vector<std::int16_t> samples;
    if (info.buffer) samples.assign(info.buffer, info.buffer + info.samples);
    os_decoder_free(info.buffer);
    return samples;
}

class Mp3PlayerTest : public PlaybackTest {
protected:
    void SetUp() override
    {
        PlaybackTest::SetUp();
        sim.sound.keep_samples = 1;
        mono_ = fixture("tone_mono_8k.mp3");
        ASSERT_FALSE(mono_.empty());
    }
    void TearDown() override
    {
        stop_channel(&playback.voice);
        expect_nothing_left_open();
        PlaybackTest::TearDown();
    }
    int play(const std::string& relative, const std::string& bytes, int loop = 0, int volume = 1000)
    {
        const std::string path = put(relative, bytes);
        int result = play_mp3_from_ram(&playback.voice, path.c_str(), loop, volume);
        if (result == 0) {
            EXPECT_EQ(playback.voice.active, 0);
            EXPECT_EQ(playback.voice.waveout, kNoHandle);
            EXPECT_EQ(playback.voice.source.mp3, nullptr);
            expect_nothing_left_open();
        }
        return result;
    }
    // The samples the device was given, the sound played to its end.
    std::vector<std::int16_t> played()
    {
        play_out(&playback.voice);
        const std::vector<std::uint8_t> bytes = last_run();
        std::vector<std::int16_t> samples(bytes.size() / 2);
        std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
        return samples;
    }
    std::string put_sparse(const std::string& relative, const std::string& head, const std::string& tail,
                           std::uint64_t size)
    {
        const std::string path = put(relative, head);
        const std::filesystem::path real = std::filesystem::path(game_dir) / relative;
        std::filesystem::resize_file(real, size - tail.size());
        std::FILE* out = std::fopen(real.c_str(), "ab");
        std::fwrite(tail.data(), 1, tail.size(), out);
        std::fclose(out);
        return path;
    }
    std::string mono_;
};

TEST_F(Mp3PlayerTest, PlaysATaggedFileFromMemory)
{
    ASSERT_EQ(play("v.mp3", id3_tagged(mono_, 100, false)), 1);
    EXPECT_EQ(log_lines(), Lines{"PLAY RAM ONCE: " + win("v.mp3")});
    EXPECT_EQ(playback.voice.active, 1);
    EXPECT_EQ(playback.voice.fixed_volume, 1);
    EXPECT_EQ(playback.voice.volume, 1000);
    EXPECT_NE(playback.voice.source.mp3, nullptr);
    EXPECT_NE(playback.voice.file_buffer, nullptr);
    EXPECT_EQ(sim.accounting.live_decoder_buffers, 1);  // the decoder's state
    EXPECT_EQ(sim.accounting.live_allocations, 2);      // the compressed copy and the ring
    const SimSoundSource& device = sim.sound.sources.back();
    EXPECT_EQ(device.audio.format_tag, 1);
    EXPECT_EQ(device.audio.channels, 1);
    EXPECT_EQ(device.audio.rate, 8000u);
    EXPECT_EQ(device.audio.bits, 16);
    EXPECT_EQ(device.audio.block_align, 2);
    EXPECT_EQ(played(), reference_decode(mono_));

    stop_channel(&playback.voice);
    const std::string stereo = fixture("tone_stereo_44k.mp3");
    ASSERT_EQ(play("s.mp3", id3_tagged(stereo, 0, false)), 1);
    EXPECT_EQ(sim.sound.sources.back().audio.channels, 2);
    EXPECT_EQ(sim.sound.sources.back().audio.rate, 44100u);
    EXPECT_EQ(sim.sound.sources.back().audio.block_align, 4);
    EXPECT_EQ(played(), reference_decode(stereo));
}

TEST_F(Mp3PlayerTest, TheAudioStartsAfterTheTagAndItsFooter)
{
    // Without the footer flag the audio begins at tag size + 10: all of it is
    // decoded. With the flag it begins 10 bytes later, so when the footer's
    // place holds the audio's first 10 bytes, the first frame is cut.
    const std::vector<std::int16_t> whole = reference_decode(mono_);
    const std::vector<std::int16_t> cut = reference_decode(mono_.substr(10));
    ASSERT_NE(whole.size(), cut.size());

    ASSERT_EQ(play("plain.mp3", id3_tagged(mono_, 37, false)), 1);
    EXPECT_EQ(played(), whole);
    stop_channel(&playback.voice);

    std::string tagged = id3_tagged(mono_, 37, true);  // "3DI" footer, then the audio
    ASSERT_EQ(play("footer.mp3", tagged), 1);
    EXPECT_EQ(played(), whole);
    stop_channel(&playback.voice);

    tagged = id3_tagged(mono_, 37, false);
    tagged[5] = '\x10';  // the flag, with no footer bytes in the file
    ASSERT_EQ(play("flag.mp3", tagged), 1);
    EXPECT_EQ(played(), cut);
}

TEST_F(Mp3PlayerTest, RefusedHeadersAndSizes)
{
    std::string top_bit = id3_tagged(mono_, 0, false);
    top_bit[9] = '\x80';  // read as a size, a 128-byte tag that the audio goes on past
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"no tag", mono_},
        {"tag size byte 0x80", top_bit},
        {"tag reaching the last 4 bytes", id3_tagged(std::string(4, '\0'), 18, false)},
        {"footer reaching the last 4 bytes", id3_tagged(std::string(4, '\0'), 8, true)},
        {"tag past the end", id3_tagged(mono_, 5000, false).substr(0, 200)},
        {"31 bytes", id3_tagged(mono_, 0, false).substr(0, 31)},
        {"not MP3 data", id3_tagged(std::string(5000, 'x'), 0, false)},
        {"5 bytes of audio after the tag", id3_tagged(std::string(5, '\0'), 17, false)},
        {"ID3 header alone", "ID3\x04"},
    };
    for (const Case& c : cases) EXPECT_EQ(play("v.mp3", c.bytes), 0) << c.name;

    // A header that refuses the file is all that is read of it.
    const std::uint64_t read_before = sim.file_calls.bytes_read;
    EXPECT_EQ(play("v.mp3", id3_tagged(std::string(4, '\0'), 5000, false)), 0);
    EXPECT_EQ(sim.file_calls.bytes_read - read_before, 10u);

    // A ".wav" path in any case is refused without opening anything.
    const std::uint64_t opens = sim.file_calls.file_opens;
    EXPECT_EQ(play("v.WAV", id3_tagged(mono_, 0, false)), 0);
    EXPECT_EQ(sim.file_calls.file_opens, opens);
    EXPECT_EQ(log_lines(), Lines{});
}

TEST_F(Mp3PlayerTest, FileLimitsAreInclusive)
{
    // Exactly 128 MiB: a tag of zeros that ends where the fixture begins.
    const std::uint64_t limit = kMp3MaxFileSize;
    const std::uint32_t tag = static_cast<std::uint32_t>(limit - 10 - mono_.size());
    const std::string header = id3_tagged("", 0, false).substr(0, 6) +
                               std::string{static_cast<char>((tag >> 21) & 0x7F), static_cast<char>((tag >> 14) & 0x7F),
                                           static_cast<char>((tag >> 7) & 0x7F), static_cast<char>(tag & 0x7F)};
    std::string path = put_sparse("big.mp3", header, mono_, limit);
    EXPECT_EQ(play_mp3_from_ram(&playback.voice, path.c_str(), 0, 1000), 1);
    EXPECT_EQ(played(), reference_decode(mono_));
    stop_channel(&playback.voice);
    path = put_sparse("big.mp3", header, mono_, limit + 1);
    EXPECT_EQ(play_mp3_from_ram(&playback.voice, path.c_str(), 0, 1000), 0);
    expect_nothing_left_open();
}

TEST_F(Mp3PlayerTest, VolumeIsBakedIntoTheSamples)
{
    const std::vector<std::int16_t> full = reference_decode(mono_);
    ASSERT_EQ(play("v.mp3", id3_tagged(mono_, 0, false), 0, 500), 1);
    EXPECT_EQ(playback.voice.volume, 500);
    const std::vector<std::int16_t> half = played();
    ASSERT_EQ(half.size(), full.size());
    bool odd_negative = false;
    for (std::size_t i = 0; i < full.size(); ++i) {
        // Truncated toward zero: 3 and -3 become 1 and -1 (not -2).
        EXPECT_EQ(half[i], full[i] / 2) << i;
        odd_negative = odd_negative || (full[i] < 0 && full[i] % 2 != 0);
    }
    EXPECT_TRUE(odd_negative) << "the tone must exercise the rounding of negative samples";
    stop_channel(&playback.voice);

    ASSERT_EQ(play("v.mp3", id3_tagged(mono_, 0, false), 0, 0), 1);
    const std::vector<std::int16_t> silent = played();
    EXPECT_EQ(silent.size(), full.size());  // silence for the whole length
    EXPECT_EQ(std::count(silent.begin(), silent.end(), 0), static_cast<std::ptrdiff_t>(silent.size()));
}

TEST_F(Mp3PlayerTest, EveryFailureLeavesNothingBehindAndLogsNothing)
{
    const std::string bytes = id3_tagged(mono_, 0, false);
    for (SimFault fault :
         {SimFault::file_open, SimFault::file_size, SimFault::file_read, SimFault::file_seek, SimFault::alloc,
          SimFault::decoder_alloc, SimFault::waveout_open, SimFault::waveout_prepare, SimFault::waveout_write}) {
        sim_heal();
        sim_fail(fault, sim_fault_info(fault).takes_pattern ? "*.mp3" : "");
        EXPECT_EQ(play("v.mp3", bytes), 0) << sim_fault_info(fault).name;
    }
    sim_heal();
    EXPECT_EQ(play_mp3_from_ram(&playback.voice, win("missing.mp3").c_str(), 0, 1000), 0);
    EXPECT_EQ(log_lines(), Lines{});
}

TEST_F(Mp3PlayerTest, EachAllocationRefusedInTurnIsAnOpenFailureWithNothingHeld)
{
    // The route reserves the compressed copy, then asks the decoder heap for
    // the decoder's state.
    const std::string path = put("v.mp3", id3_tagged(fixture("tone_stereo_44k.mp3"), 0, false));
    struct Case {
        SimFaultRule rule;
        std::size_t requests;
    };
    const Case cases[] = {
        {{SimFault::alloc, ""}, 0},
        {{SimFault::decoder_alloc, ""}, 1},
    };
    sim_heal();
    sim_fail(SimFault::mci_open, "*.mp3");
    for (const Case& c : cases) {
        sim_fail(c.rule.kind, c.rule.pattern);
        sim_decoder_heap_reset_peak();
        EXPECT_EQ(play_file(&playback.voice, path.c_str(), 0, 1000, -1), 0) << sim_fault_info(c.rule.kind).name;
        EXPECT_EQ(log_lines().back(), "OPEN FAILURE: " + path);
        EXPECT_EQ(sim.decoder_heap.requests, c.requests) << sim_fault_info(c.rule.kind).name;
        EXPECT_EQ(playback.voice.active, 0);
        expect_nothing_left_open();
        sim_heal(c.rule.kind, c.rule.pattern);
    }
}

// The 20-minute track of a report: 128 kbit/s, an ID3v2 tag with 4096 zero
// bytes after it, played from memory because MCI refuses it. Decoded whole
// it took 212 MB; streamed, the decoder heap holds only the decoder's state
// and the ring stays a few buffers, so it plays in a process that could not
// give it 100 kB from that heap.
TEST_F(Mp3PlayerTest, ATwentyMinuteTrackPlaysInBoundedMemory)
{
    constexpr std::size_t kFrames = 45938;  // 20 minutes of 1152-frame blocks at 44.1 kHz
    const std::string frame = mp3_frame_44k(false, false);
    std::string audio(4096, '\0');
    audio.reserve(4096 + kFrames * frame.size());
    for (std::size_t i = 0; i < kFrames; ++i) audio += frame;
    const std::string path = put("long.mp3", id3_tagged(audio, 2000, false));
    audio.clear();

    sim_heal();
    sim_fail(SimFault::mci_open, "*.mp3");
    sim_fail(SimFault::decoder_alloc_above, "100000");
    sim_decoder_heap_reset_peak();
    sim.sound.keep_samples = 0;
    ASSERT_EQ(play_file(&playback.voice, path.c_str(), 0, 1000, -1), 1);
    EXPECT_EQ(log_lines().back(), "PLAY RAM ONCE: " + path);
    EXPECT_EQ(sim.decoder_heap.requests, 1u);
    EXPECT_LE(playback.voice.source.buffer_bytes * kRingBuffers, 4u * 8820u);  // 4 x 50 ms of CD sound
    const std::uint64_t start = sim.now_ms;
    play_out(&playback.voice);
    EXPECT_EQ(playback.voice.active, 0);
    EXPECT_EQ(sim.sound.events.back().kind, SimSoundEventKind::close);
    // Played through to the last frame without a gap.
    EXPECT_EQ(sim.sound.sources.back().underruns, 0);
    EXPECT_GE(sim.now_ms - start, sim_frames_to_ms(kFrames * 1152, 44100));
    EXPECT_LT(sim.now_ms - start, sim_frames_to_ms(kFrames * 1152, 44100) + 2 * settings.PollMs);
    expect_nothing_left_open();
}

// A file that fits the decoder's window is read once; a longer one is read
// again from its audio's start for every pass, which must decode the same.
TEST_F(Mp3PlayerTest, ALoopGoesOnSampleContinuousAndFreesEverythingAtTheEnd)
{
    std::string long_stereo;
    while (long_stereo.size() < 3 * kMp3WindowBytes / 2) long_stereo += fixture("tone_stereo_44k.mp3");
    struct Case {
        const char* name;
        std::string audio;
        int rate;
    };
    const Case cases[] = {{"short.mp3", mono_, 8000}, {"long.mp3", long_stereo, 44100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(play(c.name, id3_tagged(c.audio, 0, false), 1), 1);
        EXPECT_EQ(log_lines().back(), "PLAY RAM LOOP: " + win(c.name));
        const std::vector<std::int16_t> pass = reference_decode(c.audio);
        const std::size_t frames = pass.size() / static_cast<std::size_t>(sim.sound.sources.back().audio.channels);
        play_out(&playback.voice, 2 * sim_frames_to_ms(frames, c.rate) + 100);
        EXPECT_EQ(playback.voice.active, 1);
        playback.voice.loop = 0;  // the pass under way ends and releases everything
        play_out(&playback.voice);
        EXPECT_EQ(playback.voice.active, 0);

        // One run of passes back to back, each the whole decode.
        const std::vector<std::int16_t> samples = played();
        ASSERT_GE(samples.size(), 3 * pass.size());
        ASSERT_EQ(samples.size() % pass.size(), 0u);
        for (std::size_t i = 0; i < samples.size(); ++i) ASSERT_EQ(samples[i], pass[i % pass.size()]) << i;
        EXPECT_EQ(sim.sound.sources.back().underruns, 0);
        expect_nothing_left_open();
    }
}

}  // namespace
