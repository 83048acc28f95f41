// The in-memory MP3 route: the input, behind the letters "ID3" (so it starts
// with the rest of an ID3v2 header: version, flags, size, then the tag and
// any payload), is a cue file that MCI refuses, so play_file decodes it in
// memory. It plays once and looping, is polled until it ends, and
// stop_all_audio silences it; the channels must stay consistent and nothing
// may be left open or allocated.
//
// The decoder is also held to its reference: mp3_decode_whole must yield
// exactly the samples, channels and rate of minimp3's whole-buffer loader.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "director/upkeep.h"
#include "fuzz_world.h"
#include "minimp3_ex.h"
#include "platform/minimp3/mp3_whole_decode.h"
#include "platform/platform.h"
#include "platform/sim/sim_world.h"
#include "playback/audio_channel.h"
#include "playback/play_file.h"
#include "support/channel_check.h"

namespace {

void require_same_as_loader(const std::vector<std::uint8_t>& file)
{
    static mp3dec_t decoder;
    std::memset(&decoder, 0, sizeof decoder);
    mp3dec_file_info_t info;
    mp3dec_load_buf(&decoder, file.data(), file.size(), &info, nullptr, nullptr);
    Mp3WholeDecode ours{};
    const int decoded = mp3_decode_whole(file.data(), file.size(), 1073741823, &ours);
    std::string problem;
    if (decoded != (info.buffer != nullptr && info.samples > 0)) {
        problem = "one decoder yields samples, the other none";
    } else if (decoded && (ours.count != info.samples || ours.channels != info.channels || ours.hz != info.hz ||
                           std::memcmp(ours.samples, info.buffer, info.samples * 2) != 0)) {
        problem = "the samples differ from the loader's";
    }
    os_decoder_free(info.buffer);
    os_decoder_free(ours.samples);
    fuzz_require(problem, "comparing mp3_decode_whole with mp3dec_load_buf");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::uint8_t> file = {'I', 'D', '3'};
    file.insert(file.end(), data, data + size);
    require_same_as_loader(file);

    fuzz_fresh_process();
    const std::string path = fuzz_put("cue.mp3", file.data(), file.size());
    sim.faults = {SimFaultRule{SimFault::mci_open, "*.mp3"}};

    play_file(&VoiceChannel, path.c_str(), 0, 1000, -1);
    fuzz_require(check_channels(), "after play_file once");
    fuzz_poll_until_idle(&VoiceChannel.active, 20, 50);
    fuzz_poll_until_idle(&VoiceChannel.active, 30, 3600000);

    play_file(&MusicChannels[0], path.c_str(), 1, 500, -1);
    fuzz_require(check_channels(), "after play_file looping");
    fuzz_poll_until_idle(&MusicChannels[0].active, 10, 400);

    stop_all_audio();
    fuzz_require(check_nothing_left_open(), "after stop_all_audio");
    return 0;
}
