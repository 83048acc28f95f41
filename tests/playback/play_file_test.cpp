// play_file: the route order, the fallbacks with every line they log, the
// starting volume, and a new start on a busy channel.
#include "director/upkeep.h"
#include "platform/sim/sim_multimedia.h"
#include "platform/sim/sim_world.h"
#include "playback/audio_channel.h"
#include "playback/channel_stop.h"
#include "playback/mci_player.h"
#include "playback/play_file.h"
#include "playback/playback_state.h"
#include "playback_fixture.h"

namespace {

using Lines = std::vector<std::string>;

// Log lines are compared whole, so this text must match the logged one character for character.
// Rows that inject the mci_open fault expect it once, although two opens, with and without a type,
// have failed by then.
constexpr const char* kOpenFailed296 =
    "MCI OPEN failed code=296 The specified file cannot be played on the specified MCI device. The file may be "
    "corrupt, or not in the correct format.";
constexpr const char* kOpenFailed266 =
    "MCI OPEN failed code=266 There is an undetectable problem in loading the specified device driver.";
constexpr const char* kOpenFailed275 =
    "MCI OPEN failed code=275 Cannot find the specified file. Make sure the path and filename are correct.";
constexpr const char* kAlternate = "MCI alternate: automatic driver selection succeeded";
constexpr const char* kWavVolume =
    "WAV VOLUME: waveaudio per-track volume and fades unsupported; use normalized WAV files (MP3 volume unaffected)";

class PlayFileTest : public PlaybackTest {
protected:
    void TearDown() override
    {
        // The order matters: sounds a test leaves playing are released first, then the leaks are
        // counted, and the base class takes the simulated process down last.
        stop_all_audio();
        expect_nothing_left_open();
        PlaybackTest::TearDown();
    }
    // Covers what the waveOut and memory routes hold. An alias left open in MCI would not show
    // here, so tests count those through sim.accounting.
    void expect_idle(const AudioChannel& c)
    {
        EXPECT_EQ(c.active, 0);
        EXPECT_EQ(c.waveout, kNoHandle);
        EXPECT_EQ(c.file_buffer, nullptr);
        EXPECT_EQ(c.ring, nullptr);
        EXPECT_EQ(c.source.mp3, nullptr);
        EXPECT_STREQ(c.path, "");
    }
};

struct Route {
    const char* name;
    const char* file;  // v.wav (PCM), x.wav (extensible PCM), v.mp3 (tagged), u.mp3 (untagged)
    std::vector<SimFaultRule> faults;
    int loop;
    int result;
    std::vector<std::string> lines;  // "<path>" stands for the file's Windows path
    std::vector<std::string> commands;
};

TEST_F(PlayFileTest, RouteTable)
{
    put("v.wav", make_wav(1, 1, 8000, 16, 800));
    // WAVE_FORMAT_EXTENSIBLE, 16-bit stereo, sub-format KSDATAFORMAT_SUBTYPE_PCM.
    put("x.wav", extensible_pcm_wav(2, 44100, 16, std::string(400, '\0')));
    put("v.mp3", id3_tagged(fixture("tone_mono_8k.mp3"), 20, false));
    put("u.mp3", fixture("tone_mono_8k.mp3"));
    // The three faults take the routes away step by step: waveout sends a WAV on to MCI, typed
    // fails just the opens that name a driver, and mci fails opens with and without a type.
    const SimFaultRule waveout{SimFault::waveout_open, ""};
    const SimFaultRule typed{SimFault::mci_typed_open, "*"};
    const SimFaultRule mci{SimFault::mci_open, "*"};
    const std::string A = "alias kavrivoice";
    // A WAV tries waveOut, then MCI with type waveaudio, then MCI without a type. An MP3 starts at
    // MCI with type mpegvideo, then without a type, and then plays from memory if it has an ID3
    // tag; the untagged u.mp3 ends in OPEN FAILURE. Empty command lists show that waveOut sends no
    // MCI string. When both opens fail, a close of the alias still goes out. A failed play is
    // stopped and closed without trying another route.
    const Route routes[] = {
        {"WAV on waveOut", "v.wav", {}, 0, 1, {"PLAY WAV ONCE: <path>"}, {}},
        {"WAV looped on waveOut", "v.wav", {}, 1, 1, {"PLAY WAV LOOP: <path>"}, {}},
        {"WAV through waveaudio",
         "v.wav",
         {waveout},
         0,
         1,
         {"WAV: waveOutOpen failed; trying MCI fallback", kWavVolume, "PLAY ONCE: <path>"},
         {"open \"<path>\" type waveaudio " + A, "play kavrivoice from 0"}},
        {"WAV through the system's driver",
         "v.wav",
         {waveout, typed},
         1,
         1,
         {"WAV: waveOutOpen failed; trying MCI fallback", kOpenFailed266, kAlternate, kWavVolume, "PLAY LOOP: <path>"},
         {"open \"<path>\" type waveaudio " + A, "open \"<path>\" " + A, "play kavrivoice from 0"}},
        {"WAV nowhere",
         "v.wav",
         {waveout, mci},
         0,
         0,
         {"WAV: waveOutOpen failed; trying MCI fallback", kOpenFailed296, "OPEN FAILURE: <path>"},
         {"open \"<path>\" type waveaudio " + A, "open \"<path>\" " + A, "close kavrivoice"}},
        {"extensible WAV through MCI",
         "x.wav",
         {},
         0,
         1,
         {"WAV: unsupported sample format; trying MCI fallback", kWavVolume, "PLAY ONCE: <path>"},
         {"open \"<path>\" type waveaudio " + A, "play kavrivoice from 0"}},
        {"MP3 through mpegvideo",
         "v.mp3",
         {},
         0,
         1,
         {"PLAY ONCE: <path>"},
         {"open \"<path>\" type mpegvideo " + A, "setaudio kavrivoice volume to 800", "play kavrivoice from 0"}},
        {"MP3 looped through the system's driver",
         "v.mp3",
         {typed},
         1,
         1,
         {kOpenFailed266, kAlternate, "PLAY LOOP: <path>"},
         {"open \"<path>\" type mpegvideo " + A, "open \"<path>\" " + A, "setaudio kavrivoice volume to 800",
          "play kavrivoice from 0"}},
        {"tagged MP3 from memory",
         "v.mp3",
         {mci},
         0,
         1,
         {kOpenFailed296, "PLAY RAM ONCE: <path>"},
         {"open \"<path>\" type mpegvideo " + A, "open \"<path>\" " + A, "close kavrivoice"}},
        {"tagged MP3 looped from memory",
         "v.mp3",
         {mci},
         1,
         1,
         {kOpenFailed296, "PLAY RAM LOOP: <path>"},
         {"open \"<path>\" type mpegvideo " + A, "open \"<path>\" " + A, "close kavrivoice"}},
        {"untagged MP3 nowhere",
         "u.mp3",
         {mci},
         0,
         0,
         {kOpenFailed296, "OPEN FAILURE: <path>"},
         {"open \"<path>\" type mpegvideo " + A, "open \"<path>\" " + A, "close kavrivoice"}},
        {"missing MP3",
         "none.mp3",
         {},
         0,
         0,
         {kOpenFailed275, "OPEN FAILURE: <path>"},
         {"open \"<path>\" type mpegvideo " + A, "open \"<path>\" " + A, "close kavrivoice"}},
        {"missing WAV",
         "none.wav",
         {},
         0,
         0,
         {kOpenFailed275, "OPEN FAILURE: <path>"},
         {"open \"<path>\" type waveaudio " + A, "open \"<path>\" " + A, "close kavrivoice"}},
        {"MP3 whose play fails",
         "v.mp3",
         {SimFaultRule{SimFault::mci_play, ""}},
         0,
         0,
         {"MCI ERROR PLAY code=262 There is a problem with your media device. Make sure it is working correctly or "
          "contact the device manufacturer."},
         {"open \"<path>\" type mpegvideo " + A, "setaudio kavrivoice volume to 800", "play kavrivoice from 0",
          "stop kavrivoice", "close kavrivoice"}},
    };
    auto expand = [](std::vector<std::string> texts, const std::string& path) {
        // The texts came in by value, so the row stays unchanged. The loop ends because a Windows
        // path cannot contain the placeholder, whose length is 6.
        for (std::string& t : texts)
            for (std::size_t at; (at = t.find("<path>")) != std::string::npos;) t.replace(at, 6, path);
        return texts;
    };
    for (const Route& r : routes) {
        const std::string path = win(r.file);
        sim_heal();
        for (const SimFaultRule& rule : r.faults) sim_fail(rule.kind, rule.pattern);
        playback.wav_volume_warned = 0;  // each row shows its own one-time warning
        // The log grows over the whole test, so the row's own lines are those after this count.
        // Commands need no count: take_commands remembers where it stopped, and the call below
        // drops what came earlier.
        const std::size_t before = log_lines().size();
        take_commands();
        // A start volume of -1 means the sound begins at its volume argument, here 800, which is
        // why the mpegvideo rows expect "volume to 800".
        EXPECT_EQ(play_file(&playback.voice, path.c_str(), r.loop, 800, -1), r.result) << r.name;
        const Lines all = log_lines();
        EXPECT_EQ(Lines(all.begin() + static_cast<std::ptrdiff_t>(before), all.end()), expand(r.lines, path)) << r.name;
        EXPECT_EQ(take_commands(), expand(r.commands, path)) << r.name;
        if (r.result) {
            EXPECT_EQ(playback.voice.active, 1) << r.name;
            EXPECT_EQ(playback.voice.loop, r.loop) << r.name;
            EXPECT_EQ(playback.voice.path, path) << r.name;
        } else {
            // No stop has been called yet: play_file itself must leave the channel idle when it
            // returns 0, also after a play that failed on an alias already open.
            expect_idle(playback.voice);
        }
        // Healing comes before the stop so that the row's faults cannot disturb the release. A
        // sound left playing on MCI would put its stop and close in front of the next row's
        // commands.
        sim_heal();
        stop_channel(&playback.voice);
        expect_nothing_left_open();
    }
}

// The ending alone decides, in any letter case, and it must be .wav with its dot at the very end
// of the name. All six files hold the same WAV data, so a difference in driver can only come from
// the name.
TEST_F(PlayFileTest, WhatCountsAsAWav)
{
    struct Case {
        const char* file;
        bool wav;
    };
    const Case cases[] = {{"a.wav", true},   {"b.WAV", true}, {"c.WaV", true},
                          {"d.wavx", false}, {"wav", false},  {"e.mp3", false}};
    sim_heal();
    sim_fail(SimFault::waveout_open);  // WAVs then show their MCI open
    for (const Case& c : cases) {
        put(c.file, make_wav(1, 1, 8000, 16, 80));
        take_commands();
        play_file(&playback.sfx, win(c.file).c_str(), 0, 1000, -1);
        const Lines sent = take_commands();
        ASSERT_FALSE(sent.empty()) << c.file;
        const std::string driver = c.wav ? " type waveaudio " : " type mpegvideo ";
        EXPECT_NE(sent[0].find(driver), std::string::npos) << c.file << ": " << sent[0];
        stop_channel(&playback.sfx);
    }
}

TEST_F(PlayFileTest, StartingVolume)
{
    const std::string mp3 = put("m.mp3", fixture("tone_mono_8k.mp3"));
    const std::string wav = put("w.wav", make_wav(1, 1, 8000, 16, 80));

    // A silent start for a crossfade: the channel's volume reads the level set.
    ASSERT_EQ(play_file(&playback.music[0], mp3.c_str(), 1, 900, 0), 1);
    // Index 1 is the setaudio, between the open at 0 and the play. Each take_commands call empties
    // the list, so the same index works for the next start.
    EXPECT_EQ(take_commands()[1], "setaudio kavrimus0 volume to 0");
    EXPECT_EQ(playback.music[0].volume, 0);
    ASSERT_EQ(play_file(&playback.music[1], mp3.c_str(), 1, 900, -1), 1);
    EXPECT_EQ(take_commands()[1], "setaudio kavrimus1 volume to 900");
    EXPECT_EQ(playback.music[1].volume, 900);
    EXPECT_EQ(playback.music[1].fixed_volume, 0);

    // A WAV through MCI only warns, once, and only when its volume is not full.
    sim_heal();
    sim_fail(SimFault::waveout_open);
    ASSERT_EQ(play_file(&playback.sfx, wav.c_str(), 0, 1000, -1), 1);
    EXPECT_EQ(playback.wav_volume_warned, 0);
    ASSERT_EQ(play_file(&playback.sfx, wav.c_str(), 0, 600, -1), 1);
    // A second channel at 600 adds no second warning: the flag belongs to playback as a whole, not
    // to a channel.
    ASSERT_EQ(play_file(&playback.ambience, wav.c_str(), 0, 600, -1), 1);
    EXPECT_EQ(playback.sfx.fixed_volume, 1);
    EXPECT_EQ(playback.sfx.volume, 600);
    int warnings = 0;
    for (const std::string& line : log_lines()) warnings += line.rfind("WAV VOLUME: ", 0) == 0;
    EXPECT_EQ(warnings, 1);
    take_commands();

    // Once volume is off, MP3s start at the driver's own volume.
    playback.mci_volume_unsupported = 1;
    ASSERT_EQ(play_file(&playback.voice, mp3.c_str(), 0, 500, -1), 1);
    EXPECT_EQ(take_commands(),
              (Lines{"open \"" + mp3 + "\" type mpegvideo alias kavrivoice", "play kavrivoice from 0"}));
    // The channel still records the 500 it was asked for, although no setaudio was sent.
    EXPECT_EQ(playback.voice.volume, 500);
}

TEST_F(PlayFileTest, ANewStartStopsTheOldSoundFirstEvenWhenItFails)
{
    const std::string a = put("a.mp3", fixture("tone_mono_8k.mp3"));
    const std::string b = put("b.wav", make_wav(1, 1, 8000, 16, 800));
    ASSERT_EQ(play_file(&playback.voice, a.c_str(), 0, 1000, -1), 1);
    take_commands();
    ASSERT_EQ(play_file(&playback.voice, b.c_str(), 1, 1000, -1), 1);
    EXPECT_EQ(take_commands(), (Lines{"stop kavrivoice", "close kavrivoice"}));
    EXPECT_EQ(playback.voice.path, b);
    EXPECT_EQ(sim.accounting.open_mci_aliases, 0);

    // The waveOut sound is reset and closed before the failing start.
    EXPECT_EQ(play_file(&playback.voice, win("gone.mp3").c_str(), 0, 1000, -1), 0);
    EXPECT_EQ(sim.accounting.open_wave_devices, 0);
    // The stop is second to last because the close comes after it; the failed opens of gone.mp3
    // record no sound event.
    EXPECT_EQ(sim.sound.events[sim.sound.events.size() - 2].kind, SimSoundEventKind::stop);
    expect_idle(playback.voice);
}

TEST_F(PlayFileTest, StopAllReleasesEveryRoute)
{
    put("a.mp3", fixture("tone_mono_8k.mp3"));
    put("t.mp3", id3_tagged(fixture("tone_mono_8k.mp3"), 0, false));
    put("w.wav", make_wav(1, 2, 44100, 16, 4410));
    ASSERT_EQ(play_file(&playback.music[0], win("a.mp3").c_str(), 1, 1000, -1), 1);
    ASSERT_EQ(play_file(&playback.voice, win("w.wav").c_str(), 0, 1000, -1), 1);
    sim_heal();
    // The pattern names one file, so t.mp3 alone is pushed to the memory route while a.mp3 can
    // still open through MCI. Its tag has size 0: the ten header bytes are enough to count as
    // tagged.
    sim_fail(SimFault::mci_open, "t.mp3");
    ASSERT_EQ(play_file(&playback.events[7], win("t.mp3").c_str(), 1, 700, -1), 1);
    ASSERT_EQ(play_file(&playback.preview, win("a.mp3").c_str(), 0, 1000, -1), 1);
    sim_heal();
    // music[0] and preview hold the two aliases, on the same file. The two wave devices belong to
    // the WAV on voice and to events[7], as an MP3 played from memory also goes out through
    // waveOut.
    ASSERT_EQ(sim.accounting.open_mci_aliases, 2);
    ASSERT_EQ(sim.accounting.open_wave_devices, 2);
    stop_all_audio();
    expect_nothing_left_open();
    for (const AudioChannel* c : {&playback.music[0], &playback.voice, &playback.events[7], &playback.preview})
        expect_idle(*c);
}

TEST_F(PlayFileTest, ALongPathIsStoredCut)
{
    // 4 folders of 200 characters: a path of more than 800 characters.
    std::string relative;
    for (char c : {'a', 'b', 'c', 'd'}) relative += std::string(200, c) + "/";
    relative += "song.mp3";
    const std::string path = put(relative, fixture("tone_mono_8k.mp3"));
    ASSERT_GT(path.size(), 800u);
    ASSERT_EQ(play_file(&playback.voice, path.c_str(), 0, 1000, -1), 1);
    // The channel keeps the first 739 of 837 characters, a cut inside the folder of d's. The start
    // succeeds all the same and the log shows the whole path, so play_file works from its argument
    // and not from the stored copy.
    EXPECT_EQ(std::string(playback.voice.path), path.substr(0, 739));
    EXPECT_EQ(log_lines().back(), "PLAY ONCE: " + path);
}

}  // namespace
