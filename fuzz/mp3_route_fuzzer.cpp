// The in-memory MP3 route: the input, behind the letters "ID3" (so it starts
// with the rest of an ID3v2 header: version, flags, size, then the tag and
// any payload), is a cue file that MCI refuses, so play_file decodes it in
// memory, streamed through the channel's ring. It plays once and looping (a
// loop trimmed by any LAME tag it carries), is polled until it ends, and
// stop_all_audio silences it; the channels must stay consistent and nothing
// may be left open or allocated.
//
// The streaming decoder is also held to its reference: its data handed over
// in pieces of a size the input chooses through the smallest window it
// takes, and read a number of frames at a time the input chooses too, it
// must yield exactly the samples, channels and rate of minimp3's
// whole-buffer loader, and trimmed by the tag, no more than those samples
// and a last frame. When the input asks, the file is the input over and
// over, longer than two windows, so that the window drops what was decoded,
// runs dry and moves on.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "director/upkeep.h"
#include "fuzz_world.h"
#include "minimp3_ex.h"
#include "platform/minimp3/mp3_gapless.h"
#include "platform/minimp3/mp3_stream_decode.h"
#include "platform/platform.h"
#include "platform/sim/sim_world.h"
#include "playback/audio_channel.h"
#include "playback/play_file.h"
#include "playback/playback_state.h"
#include "support/channel_check.h"

namespace {

// The whole stream, its data handed over `step` bytes at a time, read
// `piece` frames at a time; trimmed by its tag when asked. Empty when it does
// not open.
std::vector<std::int16_t> streamed(const std::vector<std::uint8_t>& file, std::size_t step, std::size_t piece,
                                   bool trim, int* channels, int* hz)
{
    static std::vector<std::uint8_t> state(mp3_stream_bytes());
    static std::vector<std::uint8_t> window(kMp3MinWindowBytes);
    Mp3Stream* stream = reinterpret_cast<Mp3Stream*>(state.data());
    std::vector<std::int16_t> samples;
    mp3_stream_begin(stream, window.data(), window.size(), file.size());
    auto load = [&]() { return mp3_stream_feed(stream, file.data(), step) == 1; };
    int opened = 0;
    while ((opened = mp3_stream_open(stream, channels, hz)) < 0)
        if (!load()) break;
    if (opened != 1) return samples;
    if (trim) {
        const std::uint8_t* frame = nullptr;
        std::size_t size = 0;
        mp3_stream_first_frame(stream, &frame, &size);
        Mp3Gapless gapless{};
        if (mp3_read_gapless(frame, size, *channels, &gapless)) mp3_stream_trim(stream, gapless.skip, gapless.length);
    }
    std::vector<std::int16_t> buffer(piece * static_cast<std::size_t>(*channels));
    for (;;) {
        const std::size_t got = mp3_stream_read(stream, buffer.data(), buffer.size());
        samples.insert(samples.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(got));
        if (got == buffer.size()) continue;
        if (!mp3_stream_starved(stream)) break;
        fuzz_require(load() ? "" : "starved with everything loaded", "reading the stream in pieces");
    }
    return samples;
}

void require_same_as_loader(const std::vector<std::uint8_t>& file, std::size_t step, std::size_t piece)
{
    static mp3dec_t decoder;
    std::memset(&decoder, 0, sizeof decoder);
    mp3dec_file_info_t info;
    mp3dec_load_buf(&decoder, file.data(), file.size(), &info, nullptr, nullptr);
    int channels = 0;
    int hz = 0;
    const std::vector<std::int16_t> ours = streamed(file, step, piece, false, &channels, &hz);
    std::string problem;
    if (ours.empty() != (info.buffer == nullptr || info.samples == 0)) {
        problem = "one decoder yields samples, the other none";
    } else if (!ours.empty() && (ours.size() != info.samples || channels != info.channels || hz != info.hz ||
                                 std::memcmp(ours.data(), info.buffer, info.samples * 2) != 0)) {
        problem = "the samples differ from the loader's";
    }
    os_decoder_free(info.buffer);
    fuzz_require(problem, "comparing the streaming decoder with mp3dec_load_buf");

    const std::vector<std::int16_t> trimmed = streamed(file, step, piece, true, &channels, &hz);
    // Trimmed, the stream keeps the last frame that the loader drops before
    // an ID3v1 tag, and loses at least the decoder's delay at its start.
    if (trimmed.size() > ours.size() + 1152u * static_cast<std::size_t>(channels))
        problem = "trimmed, the stream is longer than whole and its last frame";
    if (channels != 0 && trimmed.size() % static_cast<std::size_t>(channels) != 0)
        problem = "trimmed, the stream ends in part of a frame";
    fuzz_require(problem, "trimming the stream by its LAME tag");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::uint8_t> file = {'I', 'D', '3'};
    file.insert(file.end(), data, data + size);
    const std::size_t piece = size > 0 ? 1 + data[0] % 1500 : 1;
    const std::size_t step = size > 1 ? 1 + static_cast<std::size_t>(data[1]) * 997 : kMp3MinWindowBytes;
    require_same_as_loader(file, step, piece);
    if (size > 2 && (data[2] & 1)) {
        std::vector<std::uint8_t> repeated(file);
        while (repeated.size() < 5 * kMp3MinWindowBytes / 2) repeated.insert(repeated.end(), data, data + size);
        // A stream that starves searches its window again from where it
        // stopped, so a few bytes at a time over a window without a frame
        // cost the window's size squared: hours, for a case the player never
        // makes (it fills the window's whole room). A 64th of the window at
        // least keeps the pieces and bounds the search.
        require_same_as_loader(repeated, std::max(step, kMp3MinWindowBytes / 64), piece);
    }

    fuzz_fresh_process();
    const std::string path = fuzz_put("cue.mp3", file.data(), file.size());
    sim_heal();
    sim_fail(SimFault::mci_open, "*.mp3");

    play_file(&playback.voice, path.c_str(), 0, 1000, -1);
    fuzz_require(check_channels(), "after play_file once");
    fuzz_poll_until_idle(&playback.voice.active, 20, 50);
    fuzz_poll_until_idle(&playback.voice.active, 30, 3600000);

    play_file(&playback.music[0], path.c_str(), 1, 500, -1);
    fuzz_require(check_channels(), "after play_file looping");
    fuzz_poll_until_idle(&playback.music[0].active, 10, 400);

    stop_all_audio();
    fuzz_require(check_nothing_left_open(), "after stop_all_audio");
    return 0;
}
