// WAV files in the formats that Windows plays through the codecs it ships
// (mu-law, A-law, IMA ADPCM, MS ADPCM, GSM 6.10), made with sox as an author
// would make them: waveOut refuses each (its table takes PCM and float only),
// MCI's waveaudio plays it at the rates and channel counts the codec takes,
// and the mixdown renders it at its pitch. Outside what the codec takes,
// nothing plays.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/sim/sim_multimedia.h"
#include "platform/sim/sim_world.h"
#include "playback/play_file.h"
#include "playback/playback_state.h"
#include "support/mix_fixture.h"

namespace {

// A half-second 440 Hz tone in the given sox output options, or "" when sox
// fails.
std::string sox_tone(const std::string& options, const std::string& name)
{
    const std::string path = make_test_folder("sox") + "/" + name;
    const std::string command = std::string(ST_SOX) + " -q -D -n " + options + " '" + path +
                                "' synth 0.5 sine 440 gain -n -6 2>&1";
    if (std::system(command.c_str()) != 0) return "";
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

}  // namespace

class AcmFormatsTest : public MixTest {};

TEST_F(AcmFormatsTest, EachFormatTakesItsRouteAndIsRenderedAtItsPitch)
{
    struct Case {
        const char* name;
        const char* sox;  // output options
        bool plays;       // through MCI waveaudio
    };
    const Case cases[] = {
        {"mu-law, 8000 Hz mono", "-r 8000 -c 1 -e u-law", true},
        {"A-law, 22050 Hz stereo", "-r 22050 -c 2 -e a-law", true},
        {"IMA ADPCM, 22050 Hz mono", "-r 22050 -c 1 -e ima-adpcm", true},
        {"MS ADPCM, 44100 Hz stereo", "-r 44100 -c 2 -e ms-adpcm", true},
        {"GSM 6.10, 8000 Hz mono", "-r 8000 -c 1 -e gsm-full-rate", true},
        {"24-bit stereo PCM, which sox writes as WAVE_FORMAT_EXTENSIBLE", "-r 48000 -c 2 -b 24", true},
        {"mu-law at 16000 Hz, a rate its codec does not take", "-r 16000 -c 1 -e u-law", false},
        {"IMA ADPCM at 48000 Hz", "-r 48000 -c 2 -e ima-adpcm", false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        const std::string name = "tone" + std::to_string(n++) + ".wav";
        const std::string wav = sox_tone(c.sox, name);
        ASSERT_FALSE(wav.empty()) << "sox " << c.sox;
        const std::string path = put(name, wav);
        sim_advance_to(500);
        EXPECT_EQ(play_file(&playback.voice, path.c_str(), 0, 1000, -1), c.plays ? 1 : 0);
        const std::string log = log_text();
        EXPECT_NE(log.find("WAV: unsupported sample format; trying MCI fallback"), std::string::npos) << log;
        EXPECT_EQ(playback.voice.waveout, kNoHandle);
        if (!c.plays) {
            EXPECT_NE(log.find("OPEN FAILURE: " + path), std::string::npos) << log;
            continue;
        }
        EXPECT_NE(log.find("PLAY ONCE: " + path), std::string::npos) << log;
        ASSERT_FALSE(sim.sound.sources.empty());
        EXPECT_EQ(sim.sound.sources.back().driver, "waveaudio");
        // Its length is what the codec decodes: GSM 6.10 ends on a whole block.
        const double length = static_cast<double>(sim.sound.events.back().frames) * 1000.0 /
                              sim.sound.sources.back().audio.rate;
        EXPECT_NEAR(length, 500.0, 60.0);
        passes_until(1500, {&playback.voice});
        std::vector<std::string> notes;
        Mix mix = mixdown(1500, &notes);
        EXPECT_TRUE(notes.empty()) << notes.front();
        EXPECT_EQ(rms(mix.left, 0, 500), 0.0);
        EXPECT_NEAR(pitch(mix.left, 560, 940), 440.0, 440.0 * 0.01);
        EXPECT_NEAR(pitch(mix.right, 560, 940), 440.0, 440.0 * 0.01);
        EXPECT_NEAR(last_sound_ms(mix.left), 500.0 + length, 5.0);
    }
}
