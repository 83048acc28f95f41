// The timeline: which lane and file each sound gets, and a picture that is
// well-formed XML with one bar per sound started, whatever the file names.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "mix_fixture.h"
#include "platform/sim/sim_multimedia.h"
#include "platform/sim/sim_world.h"
#include "playback/mci_player.h"
#include "playback/play_file.h"
#include "tools/sim/sound_record.h"
#include "tools/sim/timeline_svg.h"

namespace {

int count(const std::string& text, const std::string& what)
{
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// xmllint (libxml2-utils) judges the file: 0 when it is well-formed.
int xmllint(const std::string& path)
{
    const std::string command = std::string(ST_XMLLINT) + " --noout '" + path + "' 2>&1";
    return std::system(command.c_str());
}

}  // namespace

class TimelineTest : public MixTest {
protected:
    // A few sounds on MCI and waveOut, one looped, one with a name that XML
    // must escape and that holds a Windows-1252 letter.
    void play_a_few()
    {
        std::string music = put("SD/music.wav", tone_wav(Tone{44100, 2, 16, 2.0, 500, 0.5}));
        std::string odd = put(std::string("SD/R&D '\xE9t\xE9'.wav"), tone_wav(Tone{22050, 1, 16, 0.4, 500, 0.5}));
        std::string loop = put("SD/amb_loop.wav", tone_wav(Tone{22050, 1, 16, 0.32, 500, 0.5}));
        mci("open \"" + music + "\" type mpegvideo alias kavrimus0");
        mci("play kavrimus0 from 0");
        for (int k = 1; k <= 10; ++k) {
            os_sleep(50);
            mci("setaudio kavrimus0 volume to " + std::to_string(1000 - 100 * k));
        }
        ASSERT_EQ(play_file(&EventChannels[3], odd.c_str(), 0, 1000, -1), 1);
        ASSERT_EQ(play_file(&AmbienceChannel, loop.c_str(), 1, 1000, -1), 1);
        passes_until(1950, {&EventChannels[3], &AmbienceChannel});
        stop_channel(&AmbienceChannel);
        mci("close kavrimus0");
    }
};

TEST_F(TimelineTest, EachSourceGetsTheLaneOfTheChannelThatOpenedItAndItsFile)
{
    play_a_few();
    // A device that no channel opened.
    OsWaveFormat format{1, 1, 22050, 44100, 2, 16, 0};
    OsHandle device = kNoHandle;
    ASSERT_EQ(os_wave_open(&device, &format), 0u);
    std::int16_t samples[2205] = {};
    OsWaveHeader header{};
    header.data = reinterpret_cast<char*>(samples);
    header.buffer_length = sizeof samples;
    ASSERT_EQ(os_wave_prepare(device, &header), 0u);
    ASSERT_EQ(os_wave_write(device, &header), 0u);
    os_sleep(200);
    os_wave_unprepare(device, &header);
    os_wave_close(device);

    SoundRecord record = read_sound_record(sim.trace);
    ASSERT_EQ(record.sources.size(), 4u);
    EXPECT_EQ(record.sources[0].lane, 0);  // kavrimus0
    EXPECT_EQ(record.sources[0].path, "C:\\Games\\GTA San Andreas\\SD\\music.wav");
    EXPECT_EQ(record.sources[1].lane, 8);  // kavriev3
    EXPECT_EQ(record.sources[1].path, "C:\\Games\\GTA San Andreas\\SD\\R&D '\xE9t\xE9'.wav");
    EXPECT_EQ(record.sources[2].lane, 4);  // kavriamb
    EXPECT_EQ(record.sources[2].path, "C:\\Games\\GTA San Andreas\\SD\\amb_loop.wav");
    EXPECT_EQ(record.sources[2].plays.size(), 1u);  // from 500 ms, its passes back to back
    EXPECT_EQ(record.sources[3].lane, kOtherLane);
    EXPECT_EQ(record.sources[3].path, "");
    EXPECT_EQ(lane_name(8).alias, std::string("kavriev3"));
}

TEST_F(TimelineTest, WithoutTheLogLineAWaveOutSoundKeepsItsLaneButNoName)
{
    sim.faults.push_back(SimFaultRule{SimFault::log, ""});
    std::string path = put("SD/voice.wav", tone_wav(Tone{22050, 1, 16, 0.2, 500, 0.5}));
    ASSERT_EQ(play_file(&VoiceChannel, path.c_str(), 0, 1000, -1), 1);
    SoundRecord record = read_sound_record(sim.trace);
    ASSERT_EQ(record.sources.size(), 1u);
    EXPECT_EQ(record.sources[0].lane, 2);  // kavrivoice
    EXPECT_EQ(record.sources[0].path, "");
    stop_channel(&VoiceChannel);
}

TEST_F(TimelineTest, PictureIsWellFormedWithOneBarPerSoundAndEveryLogLine)
{
    play_a_few();
    const std::string svg = timeline_svg(2000, sim.trace, "a & b");
    const std::string path = make_test_folder("out") + "/timeline.svg";
    std::ofstream(path, std::ios::binary) << svg;
    EXPECT_EQ(xmllint(path), 0) << "xmllint rejects " << path;

    EXPECT_EQ(count(svg, "<g class=\"sound\">"), 3);
    // The loop's passes, back to back on waveOut, are one segment of one bar.
    const std::size_t loop = svg.find("amb_loop.wav</text>");
    const std::size_t bar = svg.rfind("<g class=\"sound\">", loop);
    ASSERT_NE(loop, std::string::npos);
    EXPECT_EQ(count(svg.substr(bar, loop - bar), "<rect class=\"seg-wav\""), 1);
    // The fading music draws its volume steps.
    EXPECT_NE(svg.find("<rect class=\"seg-mci\""), std::string::npos);
    // Escaped, and the Windows-1252 letter as UTF-8.
    EXPECT_NE(svg.find("R&amp;D &apos;\xC3\xA9t\xC3\xA9&apos;.wav"), std::string::npos);
    EXPECT_NE(svg.find("a &amp; b"), std::string::npos);
    // Self-contained: nothing fetched, nothing run.
    EXPECT_EQ(svg.find("<script"), std::string::npos);
    EXPECT_EQ(svg.find("href"), std::string::npos);
    EXPECT_EQ(svg.find("@font-face"), std::string::npos);
    EXPECT_EQ(svg.find("url(http"), std::string::npos);
    // Every lane is there, used or not.
    for (int lane = 0; lane < kLaneCount; ++lane)
        EXPECT_NE(svg.find(std::string(">") + lane_name(lane).alias + "<"), std::string::npos) << lane;
}

// However short or long the run, the picture is wide enough for every text
// it holds outside the lanes' bars (the legend, the lane names, the axis),
// estimated at 7 px a character as the drawing estimates it.
TEST_F(TimelineTest, EveryTextFitsThePictureWhateverTheRunsLength)
{
    play_a_few();
    for (std::uint64_t end_ms : {200ull, 2000ull, 60000ull, 3600000ull}) {
        SCOPED_TRACE(end_ms);
        const std::string svg = timeline_svg(end_ms, sim.trace, "run");
        const std::size_t w = svg.find("width=\"");
        ASSERT_NE(w, std::string::npos);
        const double width = std::strtod(svg.c_str() + w + 7, nullptr);
        for (std::size_t at = svg.find("<text"); at != std::string::npos; at = svg.find("<text", at + 1)) {
            const std::size_t open_end = svg.find('>', at);
            const std::string tag = svg.substr(at, open_end - at);
            if (tag.find("clip-path") != std::string::npos) continue;  // a file name, clipped to its bar
            const std::size_t x = tag.find(" x=\"");
            ASSERT_NE(x, std::string::npos) << tag;
            const std::string text = svg.substr(open_end + 1, svg.find("</text>", open_end) - open_end - 1);
            EXPECT_LE(std::strtod(tag.c_str() + x + 4, nullptr) + 7.0 * static_cast<double>(text.size()), width)
                << text;
        }
    }
}
