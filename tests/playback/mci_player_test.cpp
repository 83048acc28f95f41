// The MCI route: the typed open with its fallback, command errors, channel
// volume with its clamps and once-only messages, and the per-pass check that
// loops or releases an ended sound.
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

// Drives the MCI functions against a simulated device and checks three traces: the command strings
// sent, the log lines, and the fields of the channel. Most tests start an MP3 on the voice channel
// with start_mp3, then change the volume or let simulated time pass and call poll_channel.
// take_commands empties the record as it returns it, so each check sees only the commands since
// the last one. Some outcomes live in the shared playback state, so a refusal on one channel also
// affects the others.
class MciPlayerTest : public PlaybackTest {
protected:
    void TearDown() override
    {
        // Both channels are stopped before the leak check, since a sound still playing at the end
        // of a test would count as left open. The base class is torn down last.
        stop_channel(&playback.voice);
        stop_channel(&playback.sfx);
        expect_nothing_left_open();
        PlaybackTest::TearDown();
    }
    // An MP3 playing on the voice channel through MCI at volume 1000.
    std::string start_mp3(int loop = 0)
    {
        std::string path = put("v.mp3", fixture("tone_mono_8k.mp3"));
        EXPECT_EQ(play_file(&playback.voice, path.c_str(), loop, 1000, -1), 1);
        // Discards the commands of the start, so that a test sees only its own.
        take_commands();
        return path;
    }
    std::uint64_t mp3_length_ms() const
    {
        // Reads the source opened last, so call it right after start_mp3 and before another sound
        // is opened.
        return sim_frames_to_ms(sim.sound.sources.back().audio.frames, sim.sound.sources.back().audio.rate);
    }
};

TEST_F(MciPlayerTest, TypedOpenThenTheSystemsChoice)
{
    const std::string mp3 = put("a.mp3", fixture("tone_mono_8k.mp3"));
    const std::string wav = put("a.wav", make_wav(1, 1, 8000, 16, 80));

    // The last argument picks the device type: 0 asks for mpegvideo and 1 for waveaudio.
    EXPECT_EQ(mci_open_channel(&playback.voice, mp3.c_str(), 0), 1);
    EXPECT_EQ(mci_open_channel(&playback.sfx, wav.c_str(), 1), 1);
    EXPECT_EQ(take_commands(), (Lines{"open \"" + mp3 + "\" type mpegvideo alias kavrivoice",
                                      "open \"" + wav + "\" type waveaudio alias kavrisfx"}));
    EXPECT_EQ(playback.voice.active, 0);  // the open touches no field
    // The aliases are closed by direct commands because the channels are still marked idle, and
    // stop_channel sends nothing for an idle channel.
    os_mci_send("close kavrivoice", nullptr, 0);
    os_mci_send("close kavrisfx", nullptr, 0);
    take_commands();
    EXPECT_EQ(log_lines(), Lines{});

    // Only the open that names a type is refused, so the second command, without a type, succeeds
    // and the call still returns 1.
    sim_fail(SimFault::mci_typed_open, "a.mp3");
    EXPECT_EQ(mci_open_channel(&playback.voice, mp3.c_str(), 0), 1);
    EXPECT_EQ(take_commands(),
              (Lines{"open \"" + mp3 + "\" type mpegvideo alias kavrivoice", "open \"" + mp3 + "\" alias kavrivoice"}));
    os_mci_send("close kavrivoice", nullptr, 0);

    sim_fail(SimFault::mci_open, "a.mp3");
    EXPECT_EQ(mci_open_channel(&playback.voice, mp3.c_str(), 0), 0);
    // A call rescued by the second attempt logs its failure and then the success. The call that
    // returns 0 adds a single line, with code 296.
    EXPECT_EQ(log_lines(),
              (Lines{"MCI OPEN failed code=266 There is an undetectable problem in loading the specified device "
                     "driver.",
                     "MCI alternate: automatic driver selection succeeded",
                     "MCI OPEN failed code=296 The specified file cannot be played on the specified MCI device. The "
                     "file may be corrupt, or not in the correct format."}));
}

TEST_F(MciPlayerTest, CommandErrorsAreLoggedWithLabelCodeAndText)
{
    // The first command names an alias that is not open, the second uses an unknown verb. Both
    // return 0, and the label appears only in the log line.
    EXPECT_EQ(mci_command("play nobody from 0", "PLAY"), 0);
    EXPECT_EQ(mci_command("bogus kavrivoice", "MUSIC LOOP"), 0);
    EXPECT_EQ(log_lines(), (Lines{"MCI ERROR PLAY code=263 The specified device is not open or is not recognized by "
                                  "MCI.",
                                  "MCI ERROR MUSIC LOOP code=261 The driver cannot recognize the specified command."}));
}

TEST_F(MciPlayerTest, VolumeIsClampedAndStoredOnSuccess)
{
    start_mp3();
    struct Case {
        std::int32_t asked;
        const char* sent;
        std::int32_t stored;
    };
    // Volumes run from 0 to 1000. The clamped number is both sent and stored: -5 becomes 0 and
    // 1500 becomes 1000, while 437 passes unchanged.
    const Case cases[] = {{-5, "setaudio kavrivoice volume to 0", 0},
                          {1500, "setaudio kavrivoice volume to 1000", 1000},
                          {437, "setaudio kavrivoice volume to 437", 437}};
    for (const Case& c : cases) {
        set_channel_volume(&playback.voice, c.asked);
        EXPECT_EQ(take_commands(), Lines{c.sent});
        EXPECT_EQ(playback.voice.volume, c.stored);
    }
    EXPECT_EQ(sim.sound.events.back().kind, SimSoundEventKind::volume);
    EXPECT_EQ(sim.sound.events.back().volume, 437);

    stop_channel(&playback.voice);
    take_commands();
    set_channel_volume(&playback.voice, 300);  // idle: nothing at all
    EXPECT_EQ(take_commands(), Lines{});
    EXPECT_EQ(playback.mci_volume_unsupported, 0);
    // The line from the start is the only one, so neither clamping nor a call on an idle channel
    // is logged.
    EXPECT_EQ(log_lines(), (Lines{"PLAY ONCE: " + win("v.mp3")}));
}

TEST_F(MciPlayerTest, FixedVolumeChannelsWarnOnceAndKeepTheirVolume)
{
    const std::string a = put("a.wav", make_wav(1, 1, 8000, 16, 80));
    sim_fail(SimFault::waveout_open);  // WAVs go to MCI
    ASSERT_EQ(play_file(&playback.voice, a.c_str(), 0, 1000, -1), 1);
    ASSERT_EQ(play_file(&playback.sfx, a.c_str(), 0, 1000, -1), 1);
    take_commands();
    // Ten requests over two channels must give one warning, so the flag that silences the rest is
    // shared and not kept per channel.
    for (int i = 0; i < 5; ++i) {
        set_channel_volume(&playback.voice, 200);
        set_channel_volume(&playback.sfx, 100);
    }
    EXPECT_EQ(take_commands(), Lines{});
    // The stored volume stays at what the sound started with, because the request was not carried
    // out.
    EXPECT_EQ(playback.voice.volume, 1000);
    int warnings = 0;
    for (const std::string& line : log_lines())
        if (line ==
            "WAV VOLUME: waveaudio per-track volume and fades unsupported; use normalized WAV files (MP3 "
            "volume unaffected)")
            ++warnings;
    EXPECT_EQ(warnings, 1);
    EXPECT_EQ(playback.wav_volume_warned, 1);
}

TEST_F(MciPlayerTest, ARefusedVolumeSwitchesVolumeOffForGood)
{
    start_mp3();
    // A second sound on another channel shows below that the refusal counts for all MCI channels
    // and not just for the one that met it.
    const std::string b = put("b.mp3", fixture("tone_stereo_44k.mp3"));
    ASSERT_EQ(play_file(&playback.sfx, b.c_str(), 0, 1000, -1), 1);
    take_commands();
    sim_fail(SimFault::setaudio);
    set_channel_volume(&playback.voice, 400);
    EXPECT_EQ(take_commands(), Lines{"setaudio kavrivoice volume to 400"});
    // The volume is stored only once the device accepts it, so the refused 400 leaves 1000 in
    // place.
    EXPECT_EQ(playback.voice.volume, 1000);
    EXPECT_EQ(playback.mci_volume_unsupported, 1);
    sim_heal();  // even a driver that would now accept gets nothing
    set_channel_volume(&playback.voice, 300);
    set_channel_volume(&playback.sfx, 300);
    EXPECT_EQ(take_commands(), Lines{});
    const Lines lines = log_lines();
    // Two lines come from starting the sounds and one from the refusal; the two later requests add
    // none.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[2],
              "MCI VOLUME UNSUPPORTED, fades disabled: The MCI device you are using does not support the "
              "specified command.");
    EXPECT_EQ(playback.mci_volume_error_logged, 1);
}

TEST_F(MciPlayerTest, PollReleasesAnEndedSoundAndNotBefore)
{
    start_mp3();
    const std::uint64_t length = mp3_length_ms();
    // Stops one millisecond short of the end, then adds that one, to pin the exact moment at which
    // the sound counts as over.
    wait_ms(length - 1);
    poll_channel(&playback.voice);
    EXPECT_EQ(playback.voice.active, 1);
    EXPECT_EQ(take_commands(), Lines{"status kavrivoice mode"});
    wait_ms(1);
    poll_channel(&playback.voice);
    EXPECT_EQ(playback.voice.active, 0);
    EXPECT_STREQ(playback.voice.path, "");
    // The poll first asks for the mode and, on finding the sound ended, releases the channel with
    // the same stop and close that stop_channel sends.
    EXPECT_EQ(take_commands(), (Lines{"status kavrivoice mode", "stop kavrivoice", "close kavrivoice"}));
    poll_channel(&playback.voice);  // idle: nothing sent
    EXPECT_EQ(take_commands(), Lines{});
}

TEST_F(MciPlayerTest, PollRestartsALoopFromTheStart)
{
    const std::string path = start_mp3(1);
    const std::uint64_t length = mp3_length_ms();
    // Three rounds show that a restart leaves the channel ready for the next one. The alias stays
    // open throughout: there is a seek and a play, but no close or new open.
    for (int pass = 0; pass < 3; ++pass) {
        wait_ms(length);
        poll_channel(&playback.voice);
        EXPECT_EQ(take_commands(), (Lines{"status kavrivoice mode", "seek kavrivoice to start", "play kavrivoice"}));
    }
    EXPECT_EQ(playback.voice.active, 1);
    EXPECT_EQ(playback.voice.loop, 1);
    EXPECT_EQ(playback.voice.path, path);
    EXPECT_EQ(sim.sound.events.back().kind, SimSoundEventKind::start);
    // Frame 0 proves that the seek took effect before the play.
    EXPECT_EQ(sim.sound.events.back().frame, 0u);
}

TEST_F(MciPlayerTest, AFailedLoopRestartReleasesTheChannelAfterItsErrorLine)
{
    start_mp3(1);
    wait_ms(mp3_length_ms());
    // Set only after the start, so the first play works and just the restart is refused.
    sim_fail(SimFault::mci_play);
    poll_channel(&playback.voice);
    EXPECT_EQ(playback.voice.active, 0);
    // The error line must be the last one, so the release that follows it logs nothing.
    EXPECT_EQ(log_lines().back(),
              "MCI ERROR LOOP code=262 There is a problem with your media device. Make sure it is working correctly "
              "or contact the device manufacturer.");
    EXPECT_EQ(sim.accounting.open_mci_aliases, 0);
}

TEST_F(MciPlayerTest, OnlyAnExactStoppedEndsTheSound)
{
    start_mp3();
    wait_ms(mp3_length_ms());
    // A failed status query says nothing about the sound, so the channel stays active although its
    // time is up.
    sim_fail(SimFault::mci_status);
    poll_channel(&playback.voice);
    EXPECT_EQ(playback.voice.active, 1);
    sim_heal();
    // From here the simulation answers the mode query with mode_reply. Other case, a trailing
    // space or an empty reply must not match "stopped".
    sim.sound.override_mode = 1;
    for (const char* reply : {"STOPPED", "paused", "stopped ", ""}) {
        sim.sound.mode_reply = reply;
        poll_channel(&playback.voice);
        EXPECT_EQ(playback.voice.active, 1) << '"' << reply << '"';
    }
    // The true mode is reported again. The full length has already passed, so the next poll
    // releases the channel.
    sim.sound.override_mode = 0;
    poll_channel(&playback.voice);
    EXPECT_EQ(playback.voice.active, 0);
}

}  // namespace
