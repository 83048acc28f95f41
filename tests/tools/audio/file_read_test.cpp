// A sound file that MCI played is read again for the mix as it plays, a
// window at a time, never whole: what it renders is exactly what the same
// bytes render from memory, from any start, past a tag larger than the
// window, and a file cut short since it was measured goes silent with the
// reason.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/sim/sim_audio_file.h"
#include "support/mix_fixture.h"
#include "tools/audio/mix_sound.h"

namespace {

// An ID3v2 tag of `bytes` bytes in all, its size written syncsafe.
std::string id3_tag(std::size_t bytes)
{
    const std::size_t body = bytes - 10;
    std::string tag = "ID3";
    tag += '\x03';
    tag += '\0';
    tag += '\0';
    for (int shift : {21, 14, 7, 0}) tag += static_cast<char>((body >> shift) & 0x7f);
    tag.append(body, '\0');
    return tag;
}

// A WAV with a chunk of `bytes` bytes between its format and its data.
std::string wav_with_chunk(const std::string& wav, std::uint32_t bytes)
{
    std::string chunk = "LIST";
    for (int shift : {0, 8, 16, 24}) chunk += static_cast<char>((bytes >> shift) & 0xff);
    chunk.append(bytes, '\0');
    std::string out = wav.substr(0, 36) + chunk + wav.substr(36);
    const std::uint32_t riff = static_cast<std::uint32_t>(out.size() - 8);
    for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<char>((riff >> (8 * i)) & 0xff);
    return out;
}

std::string write_real(const std::string& name, const std::string& bytes)
{
    const std::string path = make_test_folder("file-read") + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// Everything a stream renders, or the reason it would not open.
std::vector<float> render(MixStream* stream)
{
    std::vector<float> out(static_cast<std::size_t>(stream->length()) * static_cast<std::size_t>(stream->channels()));
    std::size_t done = 0;
    while (done < stream->length())
        done += stream->read(out.data() + done * static_cast<std::size_t>(stream->channels()), 4096);
    return out;
}

}  // namespace

class FileReadTest : public MixTest {};

TEST_F(FileReadTest, AFileRendersAsItsBytesDoFromMemory)
{
    const std::string frames = slurp(std::string(ST_SOURCE_DIR) + "/tests/fixtures/tone_stereo_44k.mp3");
    ASSERT_FALSE(frames.empty());
    std::string long_mp3;  // about 560 KB of frames: more than one window
    for (int i = 0; i < 200; ++i) long_mp3 += frames;
    struct Case {
        const char* name;
        std::string bytes;
        std::uint64_t first;
    };
    const Case cases[] = {
        {"WAV from its start", tone_wav(Tone{48000, 2, 24, 3.0, 440, 0.5}), 0},
        {"WAV from inside", tone_wav(Tone{48000, 2, 24, 3.0, 440, 0.5}), 70001},
        {"WAV whose data lies past a 100 KB chunk", wav_with_chunk(tone_wav(Tone{44100, 1, 16, 1.0, 440, 0.5}), 100000),
         0},
        {"long MP3 from its start", long_mp3, 0},
        {"long MP3 from inside", long_mp3, 123457},
        {"MP3 behind a 700 KB tag", id3_tag(700000) + long_mp3, 0},
        {"short MP3 behind a small tag", id3_tag(4096) + frames, 500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = write_real("sound.bin", c.bytes);
        SimAudioFile measured{};
        ASSERT_TRUE(sim_measure_audio_file(path, &measured));
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(c.bytes.data());
        MixStream memory;
        MixStream file;
        std::string why;
        ASSERT_TRUE(memory.open_memory(bytes, c.bytes.size(), measured, c.first, &why)) << why;
        ASSERT_TRUE(file.open_file(path, measured, c.first, &why)) << why;
        ASSERT_EQ(file.length(), memory.length());
        ASSERT_GT(file.length(), 0u);
        EXPECT_TRUE(render(&file) == render(&memory));
        EXPECT_EQ(file.problem(), "");
        sim_forget_measured_files();
    }
}

TEST_F(FileReadTest, AFileChangedSinceItWasMeasuredIsNamed)
{
    const std::string frames = slurp(std::string(ST_SOURCE_DIR) + "/tests/fixtures/tone_stereo_44k.mp3");
    std::string long_mp3;
    for (int i = 0; i < 200; ++i) long_mp3 += frames;
    const std::string path = write_real("cut.mp3", long_mp3);
    SimAudioFile measured{};
    ASSERT_TRUE(sim_measure_audio_file(path, &measured));
    std::string why;
    {
        std::ofstream(path, std::ios::binary) << long_mp3.substr(0, long_mp3.size() / 2);
        MixStream cut;
        ASSERT_TRUE(cut.open_file(path, measured, 0, &why)) << why;
        const std::vector<float> out = render(&cut);
        EXPECT_EQ(cut.problem(), "the file has changed since it was played");
        // The half that is left still sounds; the rest is silence.
        EXPECT_NE(out[out.size() / 4], 0.0f);
        EXPECT_EQ(out[out.size() * 3 / 4], 0.0f);
    }
    std::remove(path.c_str());
    MixStream gone;
    EXPECT_FALSE(gone.open_file(path, measured, 0, &why));
    EXPECT_EQ(why, "the file is gone");
}
