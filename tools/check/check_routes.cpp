// The route play_file takes for each file, decided by the plugin's own
// steps, and what that route (or the file's sound) costs its author.
#include "tools/check/check_routes.h"

#include <cstdio>
#include <cstring>

#include "platform/platform.h"
#include "platform/sim/sim_multimedia.h"
#include "playback/mci_player.h"
#include "playback/pcm_format.h"
#include "playback/playback_state.h"
#include "playback/wav_player.h"
#include "runtime/settings.h"
#include "runtime/text.h"
#include "tools/check/stage_loudness.h"

namespace {

std::string wav_refusal(WavVerdict verdict, const OsWaveFormat& f, std::uint64_t size)
{
    if (size < kWavMinFileSize) return "smaller than 44 bytes";
    if (size > kWavMaxFileSize) return "larger than 64 MiB";
    switch (verdict) {
    case kWavPlayable:
        return "";
    case kWavNotRiffWave:
        return "not a RIFF/WAVE file";
    case kWavNoChunks:
        return "no usable \"fmt \" and \"data\" chunks";
    case kWavFormatTag: {
        char tag[64];
        std::snprintf(tag, sizeof tag, "format tag 0x%04X", f.format_tag);
        std::string text = tag;
        if (f.format_tag == 0xFFFE) text += " (WAVE_FORMAT_EXTENSIBLE)";
        else if (const SimAcmCodec* codec = sim_acm_codec(f.format_tag)) text += std::string(" (") + codec->name + ")";
        return text + ": its table takes 1 (PCM) and 3 (float) only";
    }
    case kWavChannels:
        return std::to_string(f.channels) + " channels: its table takes 1 or 2";
    case kWavRate:
        return std::to_string(f.samples_per_sec) + " Hz: its table takes 8000 to 192000 Hz";
    case kWavBitsPerSample:
        return std::to_string(f.bits_per_sample) + " bits per sample: its table takes 8, 16, 24 or 32 (float: 32)";
    case kWavBlockAlign:
        return "a block align that does not match the bits and channels";
    case kWavBytesPerSecond:
        return "bytes per second that do not match the rate and block align";
    case kWavPartialBlock:
        return "a data chunk that ends in part of a block";
    }
    return "";
}

// Opens the file on the preview channel's alias as play_file's MCI step
// does and notes the driver that took it; nothing is read (the world knows
// the file's measurement already).
bool probe_mci(CheckedFile* f, int wav, std::string* driver)
{
    const int opened = mci_open_channel(&playback.preview, f->windows_path.c_str(), wav);
    if (opened && !sim.sound.sources.empty()) {
        *driver = sim.sound.sources.back().driver;
        f->route = *driver == "waveaudio" ? FileRoute::mci_waveaudio : FileRoute::mci_mpegvideo;
    }
    char command[kAliasCommandCapacity];
    build_alias_command(command, "close ", playback.preview.alias, "");
    os_mci_send(command, nullptr, 0);
    return opened != 0;
}

// Whether the wave mapper opens this format, as the waveOut routes ask it.
bool waveout_opens(const OsWaveFormat& format)
{
    OsHandle device = kNoHandle;
    if (os_wave_open(&device, &format) != 0 || device == kNoHandle) return false;
    os_wave_close(device);
    return true;
}

// The WAV route's verdict on a file, read as the route reads it.
WavVerdict wav_verdict(const CheckedFile& f, std::uint64_t size, OsWaveFormat* format)
{
    if (size < kWavMinFileSize || size > kWavMaxFileSize) return kWavNotRiffWave;
    const OsHandle file = os_file_open_read(f.windows_path.c_str());
    if (file == kNoHandle) return kWavNotRiffWave;
    std::uint32_t position = 0, length = 0;
    const WavVerdict verdict = read_wav_file_for_waveout(file, static_cast<std::uint32_t>(size), format, &position,
                                                         &length);
    os_file_close(file);
    return verdict;
}

// Longer silence than this at a loop's start or end is heard as a gap.
constexpr double kLoopSilenceLimit = 0.020;

}  // namespace

// The route play_file takes for the file, and why, decided by the plugin's
// own steps: the WAV player's reading of the file's chunk headers, the MCI
// open (the simulated drivers answer from the measurement), the in-memory
// route's reading of the ID3v2 header (`head`: the file's first bytes) and
// the decoder's walk that measured the file. Nothing is decoded again.
void probe_route(CheckedFile* f, const FileHead& head, const SimAudioFile& measured)
{
    const int wav = ends_with_wav(f->windows_path.c_str());
    std::string driver, driver_why;
    if (wav) {
        OsWaveFormat format{};
        const WavVerdict verdict = wav_verdict(*f, head.size, &format);
        if (verdict == kWavPlayable && waveout_opens(format)) {
            f->route = FileRoute::waveout;
            f->why = "waveOut plays it from memory as it is";
            return;
        }
        const std::string refusal = verdict == kWavPlayable ? "the wave mapper cannot open its format"
                                                            : wav_refusal(verdict, format, head.size);
        f->why = "waveOut refuses it (" + refusal + ")";
        if (probe_mci(f, 1, &driver)) {
            const SimAcmCodec* codec = sim_acm_codec(measured.format_tag);
            f->why += "; MCI " + driver + " plays it" +
                      (codec ? std::string(" through Windows' ") + codec->name + " codec" : std::string());
        } else {
            sim_mci_driver_accepts("waveaudio", measured, &driver_why);
            f->why += "; MCI waveaudio cannot open it (" + driver_why + ")";
        }
        return;
    }

    const bool mci = probe_mci(f, 0, &driver);
    // The in-memory route: its header rule, then a decode that yields samples
    // the wave mapper takes (what the measuring walk found).
    bool in_memory = false;
    if (head.size >= kMp3MinFileSize && head.size <= kMp3MaxFileSize &&
        mp3_ram_audio_start(head.bytes, static_cast<std::uint32_t>(head.size)) != 0 &&
        measured.kind == SimAudioKind::mp3 && (measured.channels == 1 || measured.channels == 2)) {
        in_memory = waveout_opens(pcm16_format(static_cast<std::uint16_t>(measured.channels), measured.rate));
    }
    const bool tagged = head.size >= 3 && std::memcmp(head.bytes, "ID3", 3) == 0;
    if (!mci) {
        sim_mci_driver_accepts("mpegvideo", measured, &driver_why);
        if (in_memory) {
            f->route = FileRoute::waveout;
            f->why = "MCI cannot open it; decoded in memory and played through waveOut";
            f->in_memory_fallback = 1;
            return;
        }
        f->why = "MCI cannot open it (" + driver_why + ")";
    } else {
        f->why = "MCI " + driver + " plays it";
        f->in_memory_fallback = in_memory ? 1 : 0;
    }
    if (in_memory) {
        f->why += "; if MCI fails, it is decoded in memory (it begins with an ID3v2 tag)";
    } else {
        f->why += tagged ? "; the in-memory route cannot decode it either"
                         : "; no in-memory fallback: it does not begin with an ID3v2 tag";
    }
}

// What the route the file takes costs its author, each with the fix.
void warn_of_route(CheckedFile* f)
{
    const bool wav_route = f->route == FileRoute::mci_waveaudio ||
                           (f->route == FileRoute::waveout && f->in_memory_fallback != 1);
    if (settings.EnableFades && is_music_cue(*f) && wav_route)
        f->warnings.push_back(
            "a WAV cannot fade (EnableFades is on): its fades and crossfades are skipped and it "
            "stops at once; export it as an MP3 to fade");
    if (f->route == FileRoute::mci_waveaudio)
        f->warnings.push_back(
            "MCI waveaudio plays it at its recorded level: the Volumes settings and the game's "
            "sliders do not change it; export it as an MP3 (MCI mpegvideo follows both)");
    if ((f->cue == "_loop" || f->cue == "_amb_loop") && f->measured && f->leading_silence < f->seconds) {
        char gap[128];
        if (f->leading_silence > kLoopSilenceLimit || f->trailing_silence > kLoopSilenceLimit) {
            std::snprintf(gap, sizeof gap, "%.3f s of silence at its start and %.3f s at its end", f->leading_silence,
                          f->trailing_silence);
            const bool mp3 = f->format.compare(0, 4, "WAV ") != 0;
            f->warnings.push_back(std::string("a loop with ") + gap + ": each pass leaves a gap; trim the silence" +
                                  (mp3 ? " (an MP3 encoder adds some at the start of its own: a WAV loops without it)"
                                       : ""));
        }
    }
}
