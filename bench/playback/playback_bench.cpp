// The two waveOut routes on realistic files, made at start in a temporary
// folder:
//   - play_mp3_from_ram on a three-minute 192 kbit/s stereo MP3 (lame, from
//     generated music-like audio, with an ID3v2 tag) and on a twenty-minute
//     128 kbit/s one (a one-minute encode twenty times over, behind an ID3v2
//     tag and 4096 zero bytes), and play_wav_waveout on a twenty-minute WAV
//     (22050 Hz mono, 53 MB: the longest the route takes is 64 MiB): the
//     start call (which queues the first buffers), then every pass of PollMs
//     50 in virtual time until the sound has played out, in the worker's CPU
//     time: the median pass, the 99th percentile, the longest and all of them
//     together (an MP3's whole decode); and the channel's peak memory, the
//     process's heap in use from before the start to its peak over the
//     passes (the simulated sound card keeps no samples);
//   - the same MP3s through minimp3's whole-buffer loader, which the route
//     used before: its peak, with the buffer it grows by doubling;
//   - the same MP3s decoded by Debian's mpg123, for comparison (its CPU time).
// Each iteration starts the sound and plays it out.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "minimp3_ex.h"
#include "platform/platform.h"
#include "platform/sim/sim_decoder_heap.h"
#include "platform/sim/sim_multimedia.h"
#include "platform/sim/sim_world.h"
#include "playback/audio_channel.h"
#include "playback/channel_stop.h"
#include "playback/mci_player.h"
#include "playback/mp3_player.h"
#include "playback/playback_state.h"
#include "playback/wav_player.h"
#include "runtime/process_paths.h"
#include "support/wav_writer.h"
#include "worker/worker.h"

namespace fs = std::filesystem;

namespace {

constexpr double kMiB = 1024.0 * 1024.0;

// A 16-bit PCM WAV of `seconds` of slowly changing chords with a little
// noise, so the encoder has real work to do.
void write_music_wav(const fs::path& path, std::uint32_t rate, std::uint16_t channels, double seconds)
{
    const std::uint32_t frames = static_cast<std::uint32_t>(seconds * rate);
    const std::uint32_t data = frames * channels * 2;
    std::ofstream out(path, std::ios::binary);
    out << pcm_wav_header(1, channels, rate, 16, data);
    std::vector<char> block;
    block.reserve(65536);
    std::uint32_t noise = 12345;
    const double pi = 3.14159265358979;
    for (std::uint32_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / rate;
        const double root = 110.0 * std::pow(2.0, static_cast<int>(t / 2.0) % 12 / 12.0);
        for (std::uint16_t c = 0; c < channels; ++c) {
            noise = noise * 1664525u + 1013904223u;
            double v = 0.3 * std::sin(2 * pi * root * t) + 0.2 * std::sin(2 * pi * root * 1.5 * t + c) +
                       0.1 * std::sin(2 * pi * root * 4.0 * t) * std::sin(2 * pi * 0.25 * t) +
                       0.02 * (static_cast<double>(noise >> 16) / 32768.0 - 1.0);
            const std::int16_t s = static_cast<std::int16_t>(v * 26000.0);
            block.push_back(static_cast<char>(s & 0xFF));
            block.push_back(static_cast<char>((s >> 8) & 0xFF));
        }
        if (block.size() >= 65536) {
            out.write(block.data(), static_cast<std::streamsize>(block.size()));
            block.clear();
        }
    }
    out.write(block.data(), static_cast<std::streamsize>(block.size()));
}

// The audio of an MP3: what follows its ID3v2 tag.
std::vector<std::uint8_t> audio_of(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < 10 || bytes[0] != 'I' || bytes[1] != 'D' || bytes[2] != '3') return bytes;
    const std::size_t tag = (static_cast<std::size_t>(bytes[6]) << 21) | (static_cast<std::size_t>(bytes[7]) << 14) |
                            (static_cast<std::size_t>(bytes[8]) << 7) | bytes[9];
    return std::vector<std::uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(10 + tag), bytes.end());
}

// An ID3v2.4 tag of `size` bytes of padding.
std::string id3_header(std::uint32_t size)
{
    std::string h = std::string("ID3\x04\x00\x00", 6);
    for (int shift = 21; shift >= 0; shift -= 7) h += static_cast<char>((size >> shift) & 0x7F);
    return h + std::string(size, '\0');
}

constexpr const char* kMp3Names[] = {"music.mp3", "long.mp3"};

struct World {
    fs::path game;
    bool ok = false;
    std::uintmax_t mp3_bytes[2] = {0, 0};
    std::uintmax_t wav_bytes = 0;

    World()
    {
        game = fs::temp_directory_path() / ("soundtether-playback-bench-" + std::to_string(::getpid()));
        fs::remove_all(game);
        fs::create_directories(game);
        write_music_wav(game / "source.wav", 44100, 2, 180.0);
        const std::string command = "lame --quiet -b 192 --add-id3v2 --tt SoundTether '" +
                                    (game / "source.wav").string() + "' '" + (game / "music.mp3").string() + "'";
        ok = std::system(command.c_str()) == 0 && fs::exists(game / "music.mp3");
        // Twenty minutes: one minute encoded without an info frame, twenty
        // times over, behind a tag and the 4096 zero bytes that made the
        // loader double its buffer four times.
        write_music_wav(game / "source.wav", 44100, 2, 60.0);
        const std::string minute = "lame --quiet -t -b 128 '" + (game / "source.wav").string() + "' '" +
                                   (game / "minute.mp3").string() + "'";
        ok = ok && std::system(minute.c_str()) == 0 && fs::exists(game / "minute.mp3");
        if (ok) {
            const std::vector<std::uint8_t> one = audio_of(game / "minute.mp3");
            std::ofstream out(game / "long.mp3", std::ios::binary);
            out << id3_header(1000) << std::string(4096, '\0');
            for (int i = 0; i < 20; ++i)
                out.write(reinterpret_cast<const char*>(one.data()), static_cast<std::streamsize>(one.size()));
        }
        fs::remove(game / "source.wav");
        fs::remove(game / "minute.mp3");
        write_music_wav(game / "long.wav", 22050, 1, 20 * 60.0);
        for (int i = 0; i < 2 && ok; ++i) mp3_bytes[i] = fs::file_size(game / kMp3Names[i]);
        wav_bytes = fs::file_size(game / "long.wav");
    }
    ~World() { fs::remove_all(game); }

    void reset() const
    {
        sim_reset(game.string(), "C:\\Games\\GTA San Andreas\\gta_sa.exe", 1000000);
        reset_process_state();
        build_process_paths();
    }
};

const World& world()
{
    static const World w;
    return w;
}

// The worker's own CPU time, in ms: on a shared machine the wall clock
// counts the other programs too.
double thread_cpu_ms()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// User and system time of the child processes that have ended, in ms.
double children_cpu_ms()
{
    rusage r{};
    getrusage(RUSAGE_CHILDREN, &r);
    return (static_cast<double>(r.ru_utime.tv_sec + r.ru_stime.tv_sec)) * 1e3 +
           static_cast<double>(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e3;
}

// Bytes of the heap in use, as the C library counts them (large blocks are
// mapped on their own and counted apart).
std::size_t heap_in_use()
{
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

struct Playing {
    double start_ms = 0;
    std::vector<double> passes;  // each pass's CPU time, in ms
    std::size_t peak_bytes = 0;  // the channel's, over the start and every pass
};

// Starts the sound on the voice channel (play: the route's start call) and
// polls it every 50 ms of virtual time until it has played out.
template <typename Start>
bool play_through(Start play, Playing* out)
{
    sim.sound.keep_samples = 0;
    *out = Playing{};
    out->passes.reserve(30000);
    const std::size_t before = heap_in_use();
    double t = thread_cpu_ms();
    if (!play()) return false;
    out->start_ms = thread_cpu_ms() - t;
    out->peak_bytes = heap_in_use() - before;
    while (playback.voice.active) {
        sim_advance_to(sim.now_ms + 50);
        t = thread_cpu_ms();
        poll_channel(&playback.voice);
        out->passes.push_back(thread_cpu_ms() - t);
        const std::size_t now = heap_in_use();
        if (now > before) out->peak_bytes = std::max(out->peak_bytes, now - before);
    }
    return true;
}

void report(benchmark::State& state, const Playing& p, std::uintmax_t file_bytes)
{
    std::vector<double> sorted = p.passes;
    std::sort(sorted.begin(), sorted.end());
    double total = p.start_ms;
    for (double pass : sorted) total += pass;
    auto at = [&](double fraction) {
        return sorted.empty() ? 0.0
                              : sorted[static_cast<std::size_t>(fraction * static_cast<double>(sorted.size() - 1))];
    };
    state.counters["file_MiB"] = static_cast<double>(file_bytes) / kMiB;
    state.counters["start_ms"] = p.start_ms;
    state.counters["median_pass_ms"] = at(0.5);
    state.counters["p99_pass_ms"] = at(0.99);
    state.counters["longest_pass_ms"] = sorted.empty() ? 0.0 : sorted.back();
    state.counters["cpu_ms"] = total;
    state.counters["passes"] = static_cast<double>(sorted.size());
    state.counters["channel_peak_KiB"] = static_cast<double>(p.peak_bytes) / 1024.0;
}

// Arguments: the file (0: three minutes, 1: twenty), the volume.
void BM_Mp3FromRam(benchmark::State& state)
{
    const World& w = world();
    if (!w.ok) {
        state.SkipWithError("lame could not make the MP3s");
        return;
    }
    w.reset();
    const int file = static_cast<int>(state.range(0));
    const std::string path = std::string("C:\\Games\\GTA San Andreas\\") + kMp3Names[file];
    const std::int32_t volume = static_cast<std::int32_t>(state.range(1));
    Playing playing;
    for (auto _ : state) {
        if (!play_through([&] { return play_mp3_from_ram(&playback.voice, path.c_str(), 0, volume); }, &playing)) {
            state.SkipWithError("the MP3 did not play");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * w.mp3_bytes[file]));
    report(state, playing, w.mp3_bytes[file]);
}
BENCHMARK(BM_Mp3FromRam)
    ->Args({0, 1000})
    ->Args({0, 500})
    ->Args({1, 1000})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void BM_WavWaveOut(benchmark::State& state)
{
    const World& w = world();
    w.reset();
    const std::string path = "C:\\Games\\GTA San Andreas\\long.wav";
    Playing playing;
    for (auto _ : state) {
        if (!play_through([&] { return play_wav_waveout(&playback.voice, path.c_str(), 0, 1000); }, &playing)) {
            state.SkipWithError("the WAV did not play");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * w.wav_bytes));
    report(state, playing, w.wav_bytes);
}
BENCHMARK(BM_WavWaveOut)->Iterations(1)->Unit(benchmark::kMillisecond);

// What the route did before: minimp3's mp3dec_load_buf on the compressed
// copy, growing its buffer by doubling from a guess made at the first frame.
void BM_Mp3LoaderBefore(benchmark::State& state)
{
    const World& w = world();
    if (!w.ok) {
        state.SkipWithError("lame could not make the MP3s");
        return;
    }
    w.reset();
    const int file = static_cast<int>(state.range(0));
    const std::vector<std::uint8_t> audio = audio_of(w.game / kMp3Names[file]);
    static mp3dec_t decoder;
    std::size_t peak = 0;
    std::size_t decoded = 0;
    std::size_t requests = 0;
    for (auto _ : state) {
        sim_decoder_heap_reset_peak();
        std::memset(&decoder, 0, sizeof decoder);
        mp3dec_file_info_t info;
        mp3dec_load_buf(&decoder, audio.data(), audio.size(), &info, nullptr, nullptr);
        peak = sim.decoder_heap.peak_bytes;
        requests = sim.decoder_heap.requests;
        decoded = info.samples * 2;
        os_decoder_free(info.buffer);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * w.mp3_bytes[file]));
    state.counters["file_MiB"] = static_cast<double>(w.mp3_bytes[file]) / kMiB;
    state.counters["peak_MiB"] = static_cast<double>(peak + audio.size()) / kMiB;
    state.counters["playing_MiB"] = static_cast<double>(decoded) / kMiB;
    state.counters["peak_over_exact_B"] = static_cast<double>(peak) - static_cast<double>(decoded);
    state.counters["allocations"] = static_cast<double>(requests);
}
BENCHMARK(BM_Mp3LoaderBefore)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_Mpg123Reference(benchmark::State& state)
{
    const World& w = world();
    if (!w.ok || std::system("command -v mpg123 >/dev/null 2>&1") != 0) {
        state.SkipWithError("no MP3 or no mpg123");
        return;
    }
    const int file = static_cast<int>(state.range(0));
    const std::string command = "mpg123 -q -s '" + (w.game / kMp3Names[file]).string() + "' > /dev/null";
    double child_ms = 0;
    for (auto _ : state) {
        const double before = children_cpu_ms();
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("mpg123 failed");
            break;
        }
        child_ms = children_cpu_ms() - before;
    }
    state.counters["decode_cpu_ms"] = child_ms;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * w.mp3_bytes[file]));
}
BENCHMARK(BM_Mpg123Reference)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
