// The simulator's readers of sound files: the sound card's measurement
// (sim_measure_audio) and the mixdown's streams (MixStream), which decode,
// fold and resample a sound block by block. The input is a file.
//   - A measured WAV has channels, a rate and a frame size, and its samples
//     lie inside the file; a measured MP3 has the length, rate and channels
//     that minimp3's whole-buffer loader gives the same bytes (the sound card
//     and the in-memory route must agree on how long a file plays).
//   - The authors' check, which measures a file and its figures in one pass
//     of its own (measure_sound), sees the file as the sound card does.
//   - A stream the mixdown opens, from the whole file or from the samples as
//     waveOut would be given them, has one or two channels and yields exactly
//     its length at the mix rate (read up to a cap, so each input stays
//     quick).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz_world.h"
#include "minimp3_ex.h"
#include "platform/platform.h"
#include "platform/sim/sim_audio_file.h"
#include "tools/audio/loudness.h"
#include "tools/audio/mix_sound.h"

namespace {

std::string check_measure(const std::uint8_t* data, std::size_t size, const SimAudioFile& f)
{
    if (f.kind == SimAudioKind::wav) {
        if (f.channels == 0 || f.rate == 0 || f.block_align == 0) return "a WAV without channels, rate or frames";
        if (f.data_offset > size || f.data_bytes > size - f.data_offset) return "WAV samples outside the file";
        return "";
    }
    static mp3dec_t decoder;
    std::memset(&decoder, 0, sizeof decoder);
    mp3dec_file_info_t info;
    mp3dec_load_buf(&decoder, data, size, &info, nullptr, nullptr);
    std::string problem;
    if (info.buffer && info.samples > 0 && f.kind == SimAudioKind::none)
        problem = "the loader decodes samples that the measurement misses";
    if (f.kind == SimAudioKind::mp3 &&
        (f.frames * f.channels != info.samples || f.rate != static_cast<std::uint32_t>(info.hz) ||
         f.channels != info.channels || f.block_align != f.channels * 2))
        problem = "the measured MP3 differs from what the loader decodes";
    os_decoder_free(info.buffer);
    return problem;
}

// Reads a stream to its end (or to the cap) in blocks: it must yield
// exactly its length.
std::string check_stream(MixStream& stream)
{
    constexpr std::uint64_t kCapFrames = 1 << 20;
    if (stream.channels() != 1 && stream.channels() != 2) return "a stream without one or two channels";
    static float block[4096 * 2];
    const std::uint64_t want = stream.length() < kCapFrames ? stream.length() : kCapFrames;
    std::uint64_t got = 0;
    while (got < want) {
        const std::size_t n = stream.read(block, want - got < 4096 ? static_cast<std::size_t>(want - got) : 4096);
        if (n == 0) return "a stream gave out before its length";
        got += n;
    }
    return "";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    SimAudioFile f{};
    const bool measured = sim_measure_audio(data, size, &f);
    if (measured != (f.kind != SimAudioKind::none)) fuzz_require("the result and the kind disagree", "measuring");
    fuzz_require(check_measure(data, size, f), "measuring");
    SimAudioFile seen{};
    SoundFigures figures;
    const bool checked = measure_sound(data, size, &seen, &figures);
    if (checked != measured || seen.kind != f.kind || seen.frames != f.frames || seen.rate != f.rate ||
        seen.channels != f.channels)
        fuzz_require("the check measures it otherwise than the sound card", "checking");
    if (!measured) return 0;

    std::string why;
    MixStream file;
    if (file.open_memory(data, size, f, 0, &why)) fuzz_require(check_stream(file), "mixing the file");
    if (f.kind == SimAudioKind::wav) {
        MixStream samples;
        if (samples.open_samples(data + f.data_offset, static_cast<std::size_t>(f.data_bytes), f, 0, &why))
            fuzz_require(check_stream(samples), "mixing the samples as waveOut holds them");
    }
    return 0;
}
