// The simulator's readers of sound files: the sound card's measurement
// (sim_measure_audio) and the mixdown's reading of the sounds it mixes
// (mix_sound_from_file, mix_sound_from_samples). The input is a file.
//   - A measured WAV's samples lie inside the file and are whole frames; a
//     measured MP3 has the length, rate and channels that minimp3's
//     whole-buffer loader gives the same bytes (the sound card and the
//     in-memory route must agree on how long a file plays).
//   - A sound the mixdown reads has one or two channels and exactly its
//     length at the mix rate. The mixdown only ever reads sounds that a
//     driver accepted, so sounds outside 8000..192000 Hz are only measured.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz_world.h"
#include "minimp3_ex.h"
#include "platform/platform.h"
#include "platform/sim/sim_audio_file.h"
#include "tools/sim/mix_sound.h"

namespace {

std::string check_measure(const std::uint8_t* data, std::size_t size, const SimAudioFile& f)
{
    if (f.kind == SimAudioKind::wav) {
        if (f.channels == 0 || f.rate == 0 || f.block_align == 0) return "a WAV without channels, rate or frames";
        if (f.data_offset > size || f.data_bytes > size - f.data_offset) return "WAV samples outside the file";
        if (f.frames != f.data_bytes / f.block_align) return "WAV frames are not the whole frames of its samples";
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

std::string check_mix(const MixSound& sound, const SimAudioFile& f)
{
    if (sound.channels != 1 && sound.channels != 2) return "a mixed sound without one or two channels";
    if (sound.samples.size() != mix_frame(f.frames, f.rate) * static_cast<std::size_t>(sound.channels))
        return "a mixed sound not of its length at the mix rate";
    return "";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    SimAudioFile f{};
    const bool measured = sim_measure_audio(data, size, &f);
    if (measured != (f.kind != SimAudioKind::none)) fuzz_require("the result and the kind disagree", "measuring");
    fuzz_require(check_measure(data, size, f), "measuring");
    if (!measured || f.rate < 8000 || f.rate > 192000) return 0;

    MixSound sound;
    std::string why;
    if (f.kind == SimAudioKind::wav &&
        mix_sound_from_samples(data + f.data_offset, static_cast<std::size_t>(f.data_bytes), f, &sound, &why))
        fuzz_require(check_mix(sound, f), "reading samples for the mix");

    fuzz_put("sound.bin", data, size);
    if (mix_sound_from_file(fuzz_game_dir() + "/sound.bin", f, &sound, &why))
        fuzz_require(check_mix(sound, f), "reading a file for the mix");
    return 0;
}
