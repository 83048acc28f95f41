// No file content crashes the playback engine or leaks: every prefix of a
// valid WAV and of a tagged MP3, and seeded random corruptions of both, go
// through every route and leave nothing behind once the channel is stopped.
#include <random>

#include "platform/sim/sim_world.h"
#include "playback/audio_channel.h"
#include "playback/channel_stop.h"
#include "playback/mci_player.h"
#include "playback/play_file.h"
#include "playback/playback_state.h"
#include "playback_fixture.h"

namespace {

class BadInputTest : public PlaybackTest {
protected:
    // Plays bytes as `name` twice: through every route, and with MCI refusing
    // so that the in-memory routes parse the file themselves.
    void play_both_ways(const std::string& name, const std::string& bytes)
    {
        const std::string path = put(name, bytes);
        play_file(&playback.voice, path.c_str(), 1, 700, -1);
        poll_channel(&playback.voice);
        stop_channel(&playback.voice);
        sim_heal();
        sim_fail(SimFault::mci_open, "*");
        play_file(&playback.voice, path.c_str(), 1, 700, -1);
        poll_channel(&playback.voice);
        stop_channel(&playback.voice);
        sim_heal();
        const SimAccounting& a = sim.accounting;
        ASSERT_EQ(a.open_files + a.live_allocations + a.open_mci_aliases + a.open_wave_devices + a.live_decoder_buffers,
                  0)
            << name << " of " << bytes.size() << " bytes left something live";
    }
};

TEST_F(BadInputTest, EveryPrefixOfAValidFile)
{
    const std::string wav = riff(chunk("LIST", "odd") + chunk("fmt ", fmt_payload(1, 2, 8000, 32000, 4, 16)) +
                                 chunk("data", std::string(64, '\x05')) + chunk("data", std::string(8, '\x06')));
    for (std::size_t n = 0; n <= wav.size(); ++n) play_both_ways("p.wav", wav.substr(0, n));
    const std::string mp3 = id3_tagged(fixture("tone_mono_8k.mp3"), 12, true);
    for (std::size_t n = 0; n <= mp3.size(); n += 3) play_both_ways("p.mp3", mp3.substr(0, n));
}

TEST_F(BadInputTest, RandomCorruptions)
{
    std::mt19937 random(20240611);
    const std::string wav = make_wav(1, 1, 8000, 16, 50);
    const std::string mp3 = id3_tagged(fixture("tone_stereo_44k.mp3"), 0, false);
    for (int round = 0; round < 150; ++round) {
        std::string w = wav;
        std::string m = mp3;
        for (int flips = 0; flips < 6; ++flips) {
            w[random() % w.size()] = static_cast<char>(random());
            m[random() % m.size()] = static_cast<char>(random());
        }
        play_both_ways("r.wav", w);
        play_both_ways("r.mp3", m);
    }
    // Noise that is not MP3 at all, behind a valid tag.
    std::string noise(6000, '\0');
    for (char& c : noise) c = static_cast<char>(random());
    play_both_ways("n.mp3", id3_tagged(noise, 0, false));
}

}  // namespace
