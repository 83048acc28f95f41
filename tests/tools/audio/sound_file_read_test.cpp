// The authors' check measures each sound file as it reads it, a piece at a
// time. Whatever the file, that must give what the whole file in memory gives
// (every figure, to the bit) and what the sound card measures in a run.
#include <gtest/gtest.h>

#include <string>

#include "platform/sim/sim_audio_file.h"
#include "support/sim_fixture.h"
#include "support/wav_writer.h"
#include "tools/audio/loudness.h"

namespace {

// Stereo 16-bit samples of a rising and falling ramp, `frames` long.
std::string ramp(std::uint32_t frames)
{
    std::string samples;
    for (std::uint32_t i = 0; i < frames; ++i) {
        // v stays within 0 to 19999 and the right sample is 20000 - v, so both fit a positive
        // 16-bit sample. Frame 540 gives 19980 and frame 541 wraps to 17. A frame takes 4 bytes,
        // so ramp(60000) is 240000 bytes.
        const std::uint32_t v = (i * 37u) % 20000u;
        samples += le16(v) + le16(20000u - v);
    }
    return samples;
}

std::string fmt_stereo16()
{
    // The fields must agree with ramp: two 16-bit channels make an align of 4, and 44100 * 4 is
    // the byte rate.
    return chunk("fmt ", fmt_payload(1, 2, 44100, 44100 * 4, 4, 16));
}

std::string repeated(const std::string& bytes, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i) out += bytes;
    return out;
}

// Compares field by field and carries on after a mismatch, so one run shows all that differ. A
// field added to SimAudioFile is checked only once it has a line here.
void expect_same_file(const SimAudioFile& a, const SimAudioFile& b, const char* what)
{
    EXPECT_EQ(a.kind, b.kind) << what;
    EXPECT_EQ(a.format_tag, b.format_tag) << what;
    EXPECT_EQ(a.channels, b.channels) << what;
    EXPECT_EQ(a.rate, b.rate) << what;
    EXPECT_EQ(a.bits, b.bits) << what;
    EXPECT_EQ(a.frames, b.frames) << what;
    EXPECT_EQ(a.data_offset, b.data_offset) << what;
    EXPECT_EQ(a.data_bytes, b.data_bytes) << what;
    EXPECT_EQ(a.layer, b.layer) << what;
    EXPECT_EQ(a.stream_changed, b.stream_changed) << what;
}

}  // namespace

class SoundFileReadTest : public SimTest {};

TEST_F(SoundFileReadTest, AFileMeasuresAsItsBytesInMemoryAndAsTheSoundCardDoes)
{
    const std::string mp3 = fixture("tone_stereo_44k.mp3");
    // The size bytes 00 00 01 00 carry 7 bits each, so they say 128: the zeros that follow,
    // without the 10-byte header. The explicit length 10 keeps the literal from ending at its
    // first zero byte.
    const std::string tag = std::string("ID3\x04\x00\x00\x00\x00\x01\x00", 10) + std::string(128, '\0');
    // The cases vary where the sound data lies, or leave it out. "INFOtest!" is 9 bytes, so that
    // chunk also ends in a pad byte.
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"a WAV longer than its head", pcm_wav(1, 2, 44100, 16, ramp(60000))},
        {"a LIST chunk after the data", riff(fmt_stereo16() + chunk("data", ramp(60000)) + chunk("LIST", "INFOtest!"))},
        // The sound card takes the later data chunk: the head alone does not see it.
        {"a second data chunk past the head",
         riff(fmt_stereo16() + chunk("data", ramp(30000)) + chunk("data", ramp(1000)))},
        {"a long chunk before the data",
         riff(fmt_stereo16() + chunk("junk", std::string(100000, 'j')) + chunk("data", ramp(5000)))},
        {"no data chunk", riff(fmt_stereo16() + chunk("LIST", std::string(70000, 'x')))},
        {"a tagged MP3 longer than the window", tag + repeated(mp3, 200)},
        {"MP3 data in a .wav", repeated(mp3, 3)},
        {"no sound at all", std::string(1000, 'z')},
    };
    for (const auto& c : cases) {
        write_file("m.wav", c.bytes);
        const std::string path = game_dir + "/m.wav";
        // Zeroed first, so a field that a measurement leaves unset compares as zero instead of as
        // leftover memory.
        SimAudioFile from_file{}, in_memory{}, sound_card{};
        SoundFigures file_figures, memory_figures;
        const bool read = measure_sound_file(path, c.bytes.size(), &from_file, &file_figures);
        const bool held = measure_sound(reinterpret_cast<const std::uint8_t*>(c.bytes.data()), c.bytes.size(),
                                        &in_memory, &memory_figures);
        // The two readings must agree, not succeed: a file refused both ways passes, and its
        // fields are still compared.
        EXPECT_EQ(read, held) << c.name;
        // Each case rewrites the same m.wav, so earlier measurements are dropped before the
        // simulator measures that path; a remembered result would describe the previous case's
        // bytes.
        sim_forget_measured_files();
        sim_measure_audio_file(path, &sound_card);
        expect_same_file(from_file, in_memory, c.name);
        expect_same_file(from_file, sound_card, c.name);
        // Compared without a tolerance: reading in pieces must not change a figure even by
        // rounding, so a change to how samples are summed has to hold for both readers.
        EXPECT_EQ(file_figures.peak, memory_figures.peak) << c.name;
        EXPECT_EQ(file_figures.clipped, memory_figures.clipped) << c.name;
        EXPECT_EQ(file_figures.loudness_ok, memory_figures.loudness_ok) << c.name;
        EXPECT_EQ(file_figures.lufs, memory_figures.lufs) << c.name;
        EXPECT_EQ(file_figures.lra, memory_figures.lra) << c.name;
        EXPECT_EQ(file_figures.true_peak_dbtp, memory_figures.true_peak_dbtp) << c.name;
        EXPECT_EQ(file_figures.leading_silence, memory_figures.leading_silence) << c.name;
        EXPECT_EQ(file_figures.trailing_silence, memory_figures.trailing_silence) << c.name;
    }
}
