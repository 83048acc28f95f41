// The WAV route: the input is a cue file "cue.wav", started by play_file
// (waveOut from memory, else MCI with the waveaudio driver, else the driver
// the system picks) once on the voice channel and looping on the ambience
// channel, polled until it ends (a loop for a few passes), then silenced by
// stop_all_audio. After every pass the channels must be consistent; after
// stop_all_audio nothing may be left open or allocated.
#include <cstddef>
#include <cstdint>

#include "director/upkeep.h"
#include "fuzz_world.h"
#include "playback/audio_channel.h"
#include "playback/play_file.h"
#include "playback/playback_state.h"
#include "support/channel_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz_fresh_process();
    const std::string path = fuzz_put("cue.wav", data, size);

    play_file(&playback.voice, path.c_str(), 0, 1000, -1);
    fuzz_require(check_channels(), "after play_file once");
    // A sound at an odd rate may last for days: a second of passes, then hours.
    fuzz_poll_until_idle(&playback.voice.active, 20, 50);
    fuzz_poll_until_idle(&playback.voice.active, 30, 3600000);

    play_file(&playback.ambience, path.c_str(), 1, 700, -1);
    fuzz_require(check_channels(), "after play_file looping");
    fuzz_poll_until_idle(&playback.ambience.active, 10, 400);

    stop_all_audio();
    fuzz_require(check_nothing_left_open(), "after stop_all_audio");
    return 0;
}
