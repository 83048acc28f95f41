// The timeline: which lane and file each sound gets, and a picture that is
// well-formed XML with one bar per sound started, whatever the file names,
// bounded in width however long the run, its labels never overlapping.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "platform/sim/sim_multimedia.h"
#include "platform/sim/sim_world.h"
#include "playback/channel_stop.h"
#include "playback/mci_player.h"
#include "playback/play_file.h"
#include "playback/playback_state.h"
#include "support/mix_fixture.h"
#include "tools/render/timeline_model.h"
#include "tools/render/timeline_svg.h"
#include "tools/replay/sound_record.h"

namespace {

// xmllint (libxml2-utils) judges the file: 0 when it is well-formed.
int xmllint(const std::string& path)
{
    const std::string command = std::string(ST_XMLLINT) + " --noout '" + path + "' 2>&1";
    return std::system(command.c_str());
}

struct Text {
    double x;
    double y;
    std::string text;
};

// Every <text> of the picture with its position.
std::vector<Text> texts(const std::string& svg)
{
    std::vector<Text> out;
    for (std::size_t at = svg.find("<text"); at != std::string::npos; at = svg.find("<text", at + 1)) {
        const std::size_t open_end = svg.find('>', at);
        const std::string tag = svg.substr(at, open_end - at);
        const std::size_t x = tag.find(" x=\"");
        const std::size_t y = tag.find(" y=\"");
        if (x == std::string::npos || y == std::string::npos) continue;
        out.push_back(Text{std::strtod(tag.c_str() + x + 4, nullptr), std::strtod(tag.c_str() + y + 4, nullptr),
                           svg.substr(open_end + 1, svg.find("</text>", open_end) - open_end - 1)});
    }
    return out;
}

// Characters, not bytes, of UTF-8 text.
double characters(const std::string& text)
{
    double n = 0;
    for (char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    return n;
}

// No two texts on one line of the plot run into each other, at 7 px a
// character (generous for its 10.5 and 11 px sans-serif).
void expect_no_overlap(const std::string& svg)
{
    std::vector<Text> all = texts(svg);
    std::sort(all.begin(), all.end(), [](const Text& a, const Text& b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
    for (std::size_t i = 0; i + 1 < all.size(); ++i) {
        if (all[i].y != all[i + 1].y || all[i].x < 170) continue;
        EXPECT_LE(all[i].x + 7.0 * characters(all[i].text), all[i + 1].x)
            << "'" << all[i].text << "' runs into '" << all[i + 1].text << "' at y " << all[i].y;
    }
}

std::string stage_line(std::uint64_t ms, int stage)
{
    return std::to_string(ms) + "\tOBJECTIVE EVENT stage=" + std::to_string(stage) +
           " raw=" + std::to_string(stage - 1) + " mission=AB12x\n";
}

double svg_width(const std::string& svg)
{
    const std::size_t w = svg.find("width=\"");
    return w == std::string::npos ? 0 : std::strtod(svg.c_str() + w + 7, nullptr);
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
        ASSERT_EQ(play_file(&playback.events[3], odd.c_str(), 0, 1000, -1), 1);
        ASSERT_EQ(play_file(&playback.ambience, loop.c_str(), 1, 1000, -1), 1);
        passes_until(1950, {&playback.events[3], &playback.ambience});
        stop_channel(&playback.ambience);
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
    sim_fail(SimFault::log);
    std::string path = put("SD/voice.wav", tone_wav(Tone{22050, 1, 16, 0.2, 500, 0.5}));
    ASSERT_EQ(play_file(&playback.voice, path.c_str(), 0, 1000, -1), 1);
    SoundRecord record = read_sound_record(sim.trace);
    ASSERT_EQ(record.sources.size(), 1u);
    EXPECT_EQ(record.sources[0].lane, 2);  // kavrivoice
    EXPECT_EQ(record.sources[0].path, "");
    stop_channel(&playback.voice);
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
    const std::size_t loop = svg.find("amb_loop.wav\nwaveOut");
    ASSERT_NE(loop, std::string::npos);
    EXPECT_EQ(count(svg.substr(loop, svg.find("</g>", loop) - loop), "<rect class=\"seg-wav\""), 1);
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
    // Every lane is there, used or not, named for what it holds.
    for (const char* lane :
         {"music A", "music B", "voice", "narration", "effect", "ambience", "event voices", "preview", "failed starts"})
        EXPECT_NE(svg.find(std::string(">") + lane + "<"), std::string::npos) << lane;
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

// A channel is not what an author listens for: voice lines and narration
// that queue on the event voices get the voice and narration lanes.
TEST_F(TimelineTest, SoundsGoToTheLaneOfWhatTheyHold)
{
    struct Case {
        AudioChannel* channel;
        const char* file;
        int lane;
    };
    const Case cases[] = {
        {&playback.events[0], "SD/3_voice.wav", kLaneVoice}, {&playback.events[1], "SD/STD_6_VOICE.wav", kLaneVoice},
        {&playback.events[2], "SD/3.wav", kLaneNarration},   {&playback.events[3], "SD/ST73_12.wav", kLaneNarration},
        {&playback.voice, "SD/4_voice.wav", kLaneVoice},     {&playback.sfx, "SD/4_sfx.wav", kLaneEffect},
        {&playback.ambience, "SD/4_amb.wav", kLaneAmbience}, {&playback.preview, "SD/1_.wav", kLanePreview},
    };
    for (const Case& c : cases) {
        const std::string path = put(c.file, tone_wav(Tone{22050, 1, 16, 0.5, 500, 0.5}));
        ASSERT_EQ(play_file(c.channel, path.c_str(), 0, 1000, -1), 1) << c.file;
    }
    const TimelineModel model = timeline_model(1000, sim.trace);
    ASSERT_EQ(model.sounds.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(model.sounds[i].lane, cases[i].lane) << cases[i].file;
        EXPECT_EQ("SD/" + model.sounds[i].name, cases[i].file);
    }
    // Two voice lines at once (the voice channel and an event voice) stack
    // in two rows of one lane; the narrations likewise.
    EXPECT_EQ(model.rows[kLaneVoice], 3);
    EXPECT_EQ(model.rows[kLaneNarration], 2);
    EXPECT_EQ(model.rows[kLaneEventVoices], 1);
    for (AudioChannel* channel : {&playback.events[0], &playback.events[1], &playback.events[2], &playback.events[3],
                                  &playback.voice, &playback.sfx, &playback.ambience, &playback.preview})
        stop_channel(channel);
}

// A file that never started is drawn where it failed, named, with every
// log line of that moment that says why; its other format shares the mark.
TEST_F(TimelineTest, AFailedStartIsMarkedInItsOwnLaneWithTheReason)
{
    const std::string trace =
        "1000\tOBJECTIVE EVENT stage=1 raw=1 mission=AB12x\n"
        "1000\tWAV: waveOutOpen failed; trying MCI fallback\n"
        "1000\tMCI OPEN failed code=296 The file may be corrupt.\n"
        "1000\tOPEN FAILURE: C:\\SD\\AB12x\\1_.wav\n"
        "1000\tMCI OPEN failed code=263 The specified device is not open.\n"
        "1000\tOPEN FAILURE: C:\\SD\\AB12x\\1_.mp3\n"
        "1000\tSCAN OBJECTIVE 1\n"
        "1500\tEVENT VOICES BUSY (8): C:\\SD\\AB12x\\2.wav\n"
        "2000\tEVENT QUEUE FULL (24), new cue not accepted\n";
    const TimelineModel model = timeline_model(3000, trace);
    ASSERT_EQ(model.failures.size(), 3u);
    EXPECT_EQ(model.failures[0].ms, 1000u);
    EXPECT_EQ(model.failures[0].name, "1_.wav, 1_.mp3");
    EXPECT_EQ(model.failures[0].reason,
              "WAV: waveOutOpen failed; trying MCI fallback\nMCI OPEN failed code=296 The file may be corrupt.\n"
              "OPEN FAILURE: C:\\SD\\AB12x\\1_.wav\nMCI OPEN failed code=263 The specified device is not open.\n"
              "OPEN FAILURE: C:\\SD\\AB12x\\1_.mp3");
    EXPECT_EQ(model.failures[1].name, "2.wav");
    EXPECT_EQ(model.failures[2].name, "a queued cue");

    const std::string svg = timeline_svg(3000, trace, "failures");
    EXPECT_EQ(count(svg, "<g class=\"failure\">"), 3);
    EXPECT_NE(svg.find("code=296 The file may be corrupt."), std::string::npos);
}

// The case: stage 2 comes after minutes, the next ten seconds
// apart, each with a long file name on one lane: at the scale of the whole
// run the labels are cut or left out (the full text on hover), never drawn
// over each other.
TEST_F(TimelineTest, LabelsNeverOverlapOnTwelveCloseStages)
{
    std::string trace = stage_line(1000, 1) + stage_line(519000, 2);
    std::uint64_t t = 519000;
    for (int stage = 3; stage <= 12; ++stage) trace += stage_line(t += 4000 + 1000 * (stage % 3), stage);
    for (int k = 0; k < 12; ++k) {
        const std::string path = put("SD/" + std::to_string(k + 1) + "_sfx_a_rather_long_name_for_an_effect.wav",
                                     tone_wav(Tone{22050, 1, 16, 0.2, 500, 0.5}));
        ASSERT_EQ(play_file(&playback.events[k % 8], path.c_str(), 0, 1000, -1), 1);
        passes_until(sim.now_ms + 300, {&playback.events[k % 8]});
    }
    trace += sim.trace;
    for (std::uint64_t end_ms : {30000ull, 600000ull}) {
        SCOPED_TRACE(end_ms);
        const std::string svg = timeline_svg(end_ms, trace, "twelve stages");
        expect_no_overlap(svg);
        // Each stage keeps its mark, with its number on hover.
        EXPECT_EQ(count(svg, "<g class=\"stagemark\">"), end_ms > 519000 ? 12 : 1);
        EXPECT_NE(svg.find("1_sfx_a_rather_long_name_for_an_effect.wav"), std::string::npos);
    }
    for (AudioChannel& channel : playback.events) stop_channel(&channel);
}

// An hour and a day: the picture keeps its width, its ticks in hours, and
// rsvg-convert (librsvg) renders it.
TEST_F(TimelineTest, LongRunsKeepABoundedWidthAndRender)
{
    play_a_few();
    std::string trace = sim.trace;
    for (std::uint64_t ms = 60000; ms <= 86400000; ms += 60000) trace += std::to_string(ms) + "\tF11 diagnostic\n";
    const std::string folder = make_test_folder("long");
    for (std::uint64_t end_ms : {3600000ull, 86400000ull}) {
        SCOPED_TRACE(end_ms);
        const std::string svg = timeline_svg(end_ms, trace, "long run");
        EXPECT_LE(svg_width(svg), 2700);
        EXPECT_NE(svg.find(end_ms == 3600000 ? ">1:00:00<" : ">24:00:00<"), std::string::npos);
        expect_no_overlap(svg);
        const std::string path = folder + "/run-" + std::to_string(end_ms) + ".svg";
        std::ofstream(path, std::ios::binary) << svg;
        const std::string png = path + ".png";
        const std::string command = std::string(ST_RSVG_CONVERT) + " -o '" + png + "' '" + path + "' 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        // The PNG's width, from its header.
        std::ifstream in(png, std::ios::binary);
        unsigned char header[24] = {};
        in.read(reinterpret_cast<char*>(header), sizeof header);
        const unsigned width = (header[16] << 24) | (header[17] << 16) | (header[18] << 8) | header[19];
        EXPECT_GT(width, 1000u);
        EXPECT_LE(width, 2700u);
    }
}
