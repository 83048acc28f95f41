// soundtether-sim check: a folder with one file of each problem, the demo
// mission's folder (every file plays), FallbackCode's folder, the five roots
// in the lookup's order, and the route each kind of file takes and why.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "platform/sim/sim_world.h"
#include "support/sim_fixture.h"
#include "support/wav_writer.h"
#include "tools/check/check_report.h"
#include "tools/check/folder_check.h"

namespace fs = std::filesystem;

namespace {

void put_le(std::string* out, std::uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i) *out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// A WAV of `frames` frames whose every sample is `value` (integer PCM, or
// float for tag 3), with a "fmt " chunk of 16 bytes.
std::string wav(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits, std::uint32_t frames,
                double value = 0.25)
{
    const std::uint32_t width = bits / 8;
    std::string data;
    for (std::uint32_t i = 0; i < frames * channels; ++i) {
        if (tag == 3 && bits == 64) {
            std::uint64_t u;
            std::memcpy(&u, &value, 8);
            put_le(&data, static_cast<std::uint32_t>(u), 4);
            put_le(&data, static_cast<std::uint32_t>(u >> 32), 4);
        } else if (tag == 3) {
            float f = static_cast<float>(value);
            std::uint32_t u;
            std::memcpy(&u, &f, 4);
            put_le(&data, u, 4);
        } else {
            const double scale = value >= 1.0 ? 1.0 : value;
            put_le(&data, static_cast<std::uint32_t>(static_cast<std::int32_t>(scale * ((1u << (bits - 1)) - 1))),
                   static_cast<int>(width));
        }
    }
    return pcm_wav(tag, channels, rate, bits, data);
}

std::string short_wav()
{
    return wav(1, 1, 22050, 16, 2205);
}

std::string id3(const std::string& mp3)
{
    return std::string("ID3\x04\x00\x00\x00\x00\x00\x00", 10) + mp3;
}

const CheckedFile* file_at(const FolderCheck& check, const std::string& path)
{
    for (const CheckedFile& f : check.files)
        if (f.path == path) return &f;
    return nullptr;
}

std::string problems_of(const CheckedFile& f)
{
    std::string text;
    for (const std::string& p : f.problems) text += "[" + p + "] ";
    return text;
}

}  // namespace

class FolderCheckTest : public SimTest {
protected:
    FolderCheck check(const std::string& code = "AB12x")
    {
        FolderCheck out;
        std::string error;
        EXPECT_TRUE(check_folder(game_dir, code, &out, &error)) << error;
        expect_nothing_left_open();
        return out;
    }
};

// One file of each problem, and what check says of it: whether it plays and
// the reason it gives.
TEST_F(FolderCheckTest, NamesEveryReasonAFileWillNeverPlay)
{
    const std::string d = "userfiles/SD/AB12x/";
    std::string long_mp3;
    for (int i = 0; i < 256; ++i) long_mp3 += fixture("tone_mono_8k.mp3");  // 64 s
    // A stream that changes: long enough each (ten frames and more) that the
    // decoder takes both for streams, not the first for junk.
    const std::string stereo = fixture("tone_stereo_44k.mp3"), mono = fixture("tone_mono_8k.mp3");
    const std::string changing = stereo + stereo + mono + mono + mono + mono;
    std::string clipped = wav(1, 1, 22050, 16, 2205, 1.0);

    struct Case {
        std::string path;
        std::string content;
        bool plays;
        const char* problem;  // a part of the problem expected; "" for none
    };
    const Case cases[] = {
        {d + "a/b/c/4_.wav", short_wav(), false, "too deep: 3 folder levels"},
        {d + ".old/5_.wav", short_wav(), false, "begins with a dot: never searched"},
        {d + "readme.txt", "notes", false, "no stage number"},
        {d + "0_.wav", short_wav(), false, "stage 0 is outside 1-16384"},
        {d + "16385_.wav", short_wav(), false, "stage 16385 is outside 1-16384"},
        {d + "03_.wav", short_wav(), false, "leading zero: the plugin asks for 3, never 03"},
        {d + "6_music.wav", short_wav(), false, "'_music.wav' after the stage number is no cue name"},
        {d + "7_.ogg", short_wav(), false, "the extension .ogg is never played"},
        {d + "7_.flac", short_wav(), false, "the extension .flac is never played"},
        {d + "7.m4a", short_wav(), false, "the extension .m4a is never played"},
        {d + "7_voice.wma", short_wav(), false, "the extension .wma is never played"},
        {d + "8_stop.txt", "", false, "a marker has no extension"},
        {"SD/AB12x/9_.wav", short_wav(), false, "shadowed by userfiles/SD/AB12x/9_.wav (an earlier sound root)"},
        {d + "9_.wav", short_wav(), true, ""},
        {d + "10_.wav", short_wav(), false,
         "shadowed by userfiles/SD/AB12x/x/STD_10_.wav (a prefixed name comes first)"},
        {d + "x/STD_10_.wav", short_wav(), true, ""},
        {d + "x/11_.wav", short_wav(), false, "shadowed by userfiles/SD/AB12x/11_.wav (nearer the code folder)"},
        {d + "11_.wav", short_wav(), true, ""},
        {d + "12_.mp3", id3(fixture("tone_stereo_44k.mp3")), false, "12_.wav, comes first (PreferWav=1)"},
        {d + "12_.wav", short_wav(), true, ""},
        {d + "13_stop", "", true, ""},
        {d + "13_.wav", short_wav(), false, "userfiles/SD/AB12x/13_stop comes first"},
        {d + "14_stopall", "", true, ""},
        {d + "14_voice.wav", short_wav(), false, "14_stopall stops everything at this stage"},
        {d + "14_stop", "", false, "never acts: userfiles/SD/AB12x/14_stopall stops everything first"},
        {d + "15_.wav", short_wav(), true, ""},
        {d + "15_loop.wav", short_wav(), false, "userfiles/SD/AB12x/15_.wav plays instead"},
        {d + "16_voice_stop", "", true, ""},
        {d + "16.wav", short_wav(), false, "started and stopped at once by userfiles/SD/AB12x/16_voice_stop"},
        {d + "17_sfx.wav", clipped, true, "clipping: 2205 samples at full scale"},
        {d + "18_.mp3", changing, true, "the stream changes (rate, layer or channels) at 0.44 s: playback stops there"},
        {d + "19_.mp3", id3(long_mp3), true, ""},  // streamed: its length costs the game nothing
        {d + "20_.wav", wav(3, 1, 44100, 64, 441), false, "no route plays it: waveOut refuses it (64 bits per sample"},
        {d + "21_AMB.WAV", short_wav(), true, ""},
        {d + "22_.wav", "RIFF", false, "no route plays it"},
    };
    for (const Case& c : cases) write_file(c.path, c.content);
    const FolderCheck result = check();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const CheckedFile* f = file_at(result, c.path);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->plays(), c.plays) << problems_of(*f);
        if (c.problem[0] == '\0') {
            EXPECT_TRUE(f->problems.empty()) << problems_of(*f);
        } else {
            EXPECT_NE(problems_of(*f).find(c.problem), std::string::npos) << problems_of(*f);
        }
    }
    EXPECT_EQ(result.files.size(), sizeof cases / sizeof cases[0]);
    EXPECT_EQ(result.status(), 1);
}

// The demo mission plays every file but the draft it keeps in a dot folder.
TEST_F(FolderCheckTest, TheDemoFolderPlaysWhole)
{
    fs::copy(std::string(ST_SOURCE_DIR) + "/examples/demo", game_dir, fs::copy_options::recursive);
    const FolderCheck result = check("DEMO1");
    EXPECT_EQ(result.status(), 0) << check_report_text(result);
    EXPECT_EQ(result.stages.size(), 8u);
    EXPECT_TRUE(result.ini_found);
    EXPECT_EQ(result.codes_searched, "DEMO1, then KAVRI");
    for (const CheckedFile& f : result.files) EXPECT_TRUE(f.plays() || !f.counted) << f.path << problems_of(f);
    const CheckedFile* music = file_at(result, "userfiles/SD/DEMO1/1_.mp3");
    ASSERT_NE(music, nullptr);
    EXPECT_EQ(music->route, FileRoute::mci_mpegvideo);
    EXPECT_EQ(music->in_memory_fallback, 1);
    EXPECT_EQ(music->kind, "music once");
    const CheckedFile* voice = file_at(result, "userfiles/SD/DEMO1/STD_6_voice.wav");
    ASSERT_NE(voice, nullptr);
    EXPECT_EQ(voice->route, FileRoute::waveout);
    EXPECT_EQ(voice->prefix, "STD_");
    EXPECT_EQ(voice->stage, 6);
    // The check leaves the folder as it was: no log written.
    EXPECT_FALSE(fs::exists(game_dir + "/KAVRI_SoundTether.log"));
}

// FallbackCode's folder is searched after the mission's own: its files play
// where the mission has none, and are shadowed where it has.
TEST_F(FolderCheckTest, FallbackCodeFillsInWhereTheMissionsFolderHasNothing)
{
    write_file("KAVRI_SoundTether.ini", "[Audio]\nFallbackCode=FALLB\n");
    write_file("userfiles/SD/AB12x/1_.wav", short_wav());
    write_file("SD/FALLB/1_.wav", short_wav());
    write_file("CLEO/SD/FALLB/2_voice.wav", short_wav());
    const FolderCheck result = check();
    EXPECT_EQ(result.codes_searched, "AB12x, then FALLB");
    const CheckedFile* shadowed = file_at(result, "SD/FALLB/1_.wav");
    ASSERT_NE(shadowed, nullptr);
    EXPECT_FALSE(shadowed->plays());
    EXPECT_NE(problems_of(*shadowed).find("shadowed by userfiles/SD/AB12x/1_.wav (the mission's own folder"),
              std::string::npos)
        << problems_of(*shadowed);
    const CheckedFile* fallback = file_at(result, "CLEO/SD/FALLB/2_voice.wav");
    ASSERT_NE(fallback, nullptr);
    EXPECT_TRUE(fallback->plays()) << problems_of(*fallback);
    EXPECT_EQ(fallback->code, "FALLB");
    EXPECT_EQ(fallback->root_order, 5);
    EXPECT_EQ(result.status(), 1);

    // The mission's code the game refuses: only FallbackCode's folder is used.
    const FolderCheck refused = check("ABCDE");
    EXPECT_EQ(refused.codes_searched, "FALLB");
    ASSERT_EQ(refused.notes.size(), 1u);
    EXPECT_NE(refused.notes[0].find("refuses the code ABCDE"), std::string::npos);
}

// A cue in all five roots: the lookup takes the first root's, and check
// ranks the others in the lookup's order.
TEST_F(FolderCheckTest, TheFiveRootsRankAsTheLookupRanksThem)
{
    const char* roots[] = {"userfiles/SD/", "GTA San Andreas User Files/SD/", "SD/",
                           "userfiles/GTA San Andreas User Files/SD/", "CLEO/SD/"};
    for (int later = 4; later >= 0; --later) {
        SCOPED_TRACE(roots[later]);
        fs::remove_all(game_dir);
        fs::create_directories(game_dir);
        for (int r = later; r < 5; ++r) write_file(std::string(roots[r]) + "AB12x/3_.wav", short_wav());
        const FolderCheck result = check();
        for (int r = later; r < 5; ++r) {
            const CheckedFile* f = file_at(result, std::string(roots[r]) + "AB12x/3_.wav");
            ASSERT_NE(f, nullptr);
            EXPECT_EQ(f->root_order, r + 1);
            EXPECT_EQ(f->plays(), r == later) << problems_of(*f);
        }
    }
}

// The route each kind of file takes, and the reason check gives for it.
TEST_F(FolderCheckTest, SaysWhichRouteEachFileTakesAndWhy)
{
    // 24-bit stereo PCM as WAVE_FORMAT_EXTENSIBLE (sox's way).
    const std::string extensible = extensible_pcm_wav(2, 48000, 24, wav(1, 2, 48000, 24, 480).substr(44));
    std::string mulaw = wav(1, 1, 8000, 8, 800);
    mulaw[20] = 7;  // mu-law: one byte a sample, as PCM 8-bit lays it out
    struct Case {
        const char* name;
        std::string content;
        const char* route;
        int fallback;
        const char* why;
    };
    const Case cases[] = {
        {"1_.wav", short_wav(), "waveout", -1, "waveOut plays it from memory"},
        {"2_.wav", extensible, "mci-waveaudio", -1, "waveOut refuses it (format tag 0xFFFE (WAVE_FORMAT_EXTENSIBLE)"},
        {"3_.wav", mulaw, "mci-waveaudio", -1, "through Windows' mu-law codec"},
        {"4_.wav", wav(1, 2, 96000, 16, 96), "waveout", -1, "waveOut plays it"},
        {"5_.wav", wav(1, 6, 44100, 16, 441), "mci-waveaudio", -1, "waveOut refuses it (6 channels"},
        {"6_.mp3", fixture("tone_stereo_44k.mp3"), "mci-mpegvideo", 0,
         "no in-memory fallback: it does not begin with an ID3v2 tag"},
        {"7_.mp3", id3(fixture("tone_mono_8k.mp3")), "mci-mpegvideo", 1, "if MCI fails, it is decoded in memory"},
    };
    for (const Case& c : cases) write_file(std::string("userfiles/SD/AB12x/") + c.name, c.content);
    // Past the route's 64 MiB bound (a sparse file of silence): refused for
    // its size, as the plugin refuses it, not for what a part of it holds.
    const std::uint32_t big_data = (64u << 20) + 8u;
    write_file("userfiles/SD/AB12x/8_.wav", pcm_wav_header(1, 2, 192000, 32, big_data));
    fs::resize_file(game_dir + "/userfiles/SD/AB12x/8_.wav", 44u + big_data);
    const FolderCheck result = check();
    const CheckedFile* big = file_at(result, "userfiles/SD/AB12x/8_.wav");
    ASSERT_NE(big, nullptr);
    EXPECT_STREQ(route_name(big->route), "mci-waveaudio") << big->why;
    EXPECT_NE(big->why.find("waveOut refuses it (larger than 64 MiB)"), std::string::npos) << big->why;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CheckedFile* f = file_at(result, std::string("userfiles/SD/AB12x/") + c.name);
        ASSERT_NE(f, nullptr);
        EXPECT_STREQ(route_name(f->route), c.route) << f->why;
        EXPECT_EQ(f->in_memory_fallback, c.fallback);
        EXPECT_NE(f->why.find(c.why), std::string::npos) << f->why;
        EXPECT_TRUE(f->plays()) << problems_of(*f);
    }
}
