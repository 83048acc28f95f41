// The game's pause and volume sliders on the channels: the simulated sound
// card holds a paused sound and lets it go on with what it had left; the
// channels hold only what sounds and give up on what cannot be held or go on;
// the sliders scale what MCI is sent and nothing else.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"
#include "platform/sim/sim_multimedia.h"
#include "platform/sim/sim_world.h"
#include "playback/channel_pause.h"
#include "playback/channel_stop.h"
#include "playback/game_sliders.h"
#include "playback/mci_player.h"
#include "playback/play_file.h"
#include "playback/playback_state.h"
#include "playback_fixture.h"

namespace {

class PauseTest : public PlaybackTest {
protected:
    void TearDown() override
    {
        for (AudioChannel* channel : AllChannels) stop_channel(channel);
        expect_nothing_left_open();
        PlaybackTest::TearDown();
    }
    std::string mode(const std::string& alias)
    {
        char reply[80] = {};
        EXPECT_EQ(os_mci_send(("status " + alias + " mode").c_str(), reply, sizeof reply), 0u);
        return reply;
    }
    static void fail(SimFault kind) { sim_fail(kind); }
    // The kinds and times of the sound card's events since `from`.
    static std::vector<SimSoundEvent> events_from(std::size_t from)
    {
        return std::vector<SimSoundEvent>(sim.sound.events.begin() + static_cast<std::ptrdiff_t>(from),
                                          sim.sound.events.end());
    }
};

// 800 frames at 8000 Hz: 100 ms.
std::string short_wav()
{
    return make_wav(1, 1, 8000, 16, 800);
}

TEST_F(PauseTest, TheSoundCardKeepsWhatAPausedSoundHasLeft)
{
    const std::string path = put("a.wav", short_wav());
    struct Route {
        const char* name;
        bool mci;
    };
    for (const Route route : {Route{"MCI", true}, Route{"waveOut", false}}) {
        SCOPED_TRACE(route.name);
        const std::size_t first = sim.sound.events.size();
        const std::uint64_t t0 = sim.now_ms;
        OsHandle device = kNoHandle;
        OsWaveHeader header{};
        std::string samples = short_wav().substr(44);
        auto ended = [&] { return route.mci ? mode("a") == "stopped" : (header.flags & kWaveHeaderDone) != 0; };
        if (route.mci) {
            ASSERT_EQ(os_mci_send(("open \"" + path + "\" type waveaudio alias a").c_str(), nullptr, 0), 0u);
            ASSERT_EQ(os_mci_send("play a from 0", nullptr, 0), 0u);
        } else {
            OsWaveFormat format{1, 1, 8000, 16000, 2, 16, 0};
            ASSERT_EQ(os_wave_open(&device, &format), 0u);
            header.data = samples.data();
            header.buffer_length = 1600;
            ASSERT_EQ(os_wave_prepare(device, &header), 0u);
            ASSERT_EQ(os_wave_write(device, &header), 0u);
        }
        wait_ms(30);
        ASSERT_EQ(route.mci ? os_mci_send("pause a", nullptr, 0) : os_wave_pause(device), 0u);
        if (route.mci) {
            EXPECT_EQ(mode("a"), "paused");
        }
        wait_ms(5000);
        EXPECT_FALSE(ended());
        ASSERT_EQ(route.mci ? os_mci_send("resume a", nullptr, 0) : os_wave_restart(device), 0u);
        if (route.mci) {
            EXPECT_EQ(mode("a"), "playing");
        }
        wait_ms(69);
        EXPECT_FALSE(ended());
        wait_ms(1);
        EXPECT_TRUE(ended());

        const std::vector<SimSoundEvent> events = events_from(first);
        struct Expect {
            SimSoundEventKind kind;
            std::uint64_t ms;
            std::uint64_t frame;
        };
        const Expect expect[] = {{SimSoundEventKind::start, 0, 0},
                                 {SimSoundEventKind::pause, 30, 240},
                                 {SimSoundEventKind::resume, 5030, 240},
                                 {SimSoundEventKind::end, 5100, 800}};
        std::vector<SimSoundEvent> plays;
        for (const SimSoundEvent& e : events)
            if (e.kind != SimSoundEventKind::open) plays.push_back(e);
        ASSERT_EQ(plays.size(), std::size(expect));
        for (std::size_t i = 0; i < std::size(expect); ++i) {
            EXPECT_EQ(plays[i].kind, expect[i].kind) << i;
            EXPECT_EQ(plays[i].time_ms - t0, expect[i].ms) << i;
            EXPECT_EQ(plays[i].frame, expect[i].frame) << i;
        }
        EXPECT_EQ(plays[2].frames, 560u);
        if (route.mci) {
            os_mci_send("close a", nullptr, 0);
        } else {
            os_wave_unprepare(device, &header);
            os_wave_close(device);
        }
    }
}

TEST_F(PauseTest, TheSoundCardIgnoresPauseAndResumeThatChangeNothingAndStopsAPausedSound)
{
    const std::string path = put("a.wav", short_wav());
    ASSERT_EQ(os_mci_send(("open \"" + path + "\" type waveaudio alias a").c_str(), nullptr, 0), 0u);
    EXPECT_EQ(os_mci_send("resume a", nullptr, 0), 0u);
    EXPECT_EQ(os_mci_send("pause a", nullptr, 0), 0u);
    EXPECT_EQ(mode("a"), "stopped");  // nothing played, nothing held
    ASSERT_EQ(os_mci_send("play a from 0", nullptr, 0), 0u);
    wait_ms(20);
    ASSERT_EQ(os_mci_send("pause a", nullptr, 0), 0u);
    EXPECT_EQ(os_mci_send("pause a extra", nullptr, 0), kMciErrUnrecognizedKeyword);
    ASSERT_EQ(os_mci_send("stop a", nullptr, 0), 0u);
    EXPECT_EQ(mode("a"), "stopped");
    EXPECT_EQ(sim.sound.events.back().kind, SimSoundEventKind::stop);
    EXPECT_EQ(sim.sound.events.back().frame, 160u);
    fail(SimFault::mci_pause);
    fail(SimFault::mci_resume);
    EXPECT_EQ(os_mci_send("pause a", nullptr, 0), kMciErrHardware);
    EXPECT_EQ(os_mci_send("resume a", nullptr, 0), kMciErrHardware);
    os_mci_send("close a", nullptr, 0);

    // A reset returns a paused buffer done, where it was held.
    sim_heal();
    OsWaveFormat format{1, 1, 8000, 16000, 2, 16, 0};
    OsHandle device = kNoHandle;
    ASSERT_EQ(os_wave_open(&device, &format), 0u);
    std::string samples = short_wav().substr(44);
    OsWaveHeader header{};
    header.data = samples.data();
    header.buffer_length = 1600;
    ASSERT_EQ(os_wave_prepare(device, &header), 0u);
    ASSERT_EQ(os_wave_write(device, &header), 0u);
    wait_ms(50);
    ASSERT_EQ(os_wave_pause(device), 0u);
    wait_ms(500);
    os_wave_reset(device);
    EXPECT_TRUE(header.flags & kWaveHeaderDone);
    EXPECT_EQ(sim.sound.events.back().kind, SimSoundEventKind::stop);
    EXPECT_EQ(sim.sound.events.back().frame, 400u);
    fail(SimFault::waveout_pause);
    fail(SimFault::waveout_restart);
    EXPECT_NE(os_wave_pause(device), 0u);
    EXPECT_NE(os_wave_restart(device), 0u);
    os_wave_unprepare(device, &header);
    os_wave_close(device);
}

// Each route holds a sounding channel and lets it go on: its end comes the
// paused time later than it would have.
TEST_F(PauseTest, EveryRouteIsHeldAndGoesOnFromWhereItStopped)
{
    sim.sound.keep_samples = 1;
    put("a.wav", short_wav());
    put("a.mp3", fixture("tone_mono_8k.mp3"));
    put("ram.mp3", id3_tagged(fixture("tone_mono_8k.mp3"), 16, false));
    struct Case {
        const char* name;
        const char* file;
        SimFault fault;  // a fault that sends the file down its route, or count for none
        bool waveout;
    };
    const Case cases[] = {
        {"WAV on waveOut", "a.wav", SimFault::count, true},
        {"WAV through MCI", "a.wav", SimFault::waveout_open, false},
        {"MP3 through MCI", "a.mp3", SimFault::count, false},
        {"MP3 decoded in memory", "ram.mp3", SimFault::mci_open, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim_heal();
        if (c.fault != SimFault::count) sim_fail(c.fault, "*");
        ASSERT_EQ(play_file(&playback.voice, win(c.file).c_str(), 0, 1000, -1), 1);
        sim_heal();
        ASSERT_EQ(playback.voice.waveout != kNoHandle, c.waveout);
        const SimSoundEvent start = sim.sound.events.back();
        ASSERT_EQ(start.kind, SimSoundEventKind::start);
        const SimAudioFile& audio = sim.sound.sources[static_cast<std::size_t>(start.source)].audio;
        wait_ms(40);
        pause_channel(&playback.voice);
        EXPECT_EQ(playback.voice.paused, 1);
        wait_ms(3000);
        resume_channel(&playback.voice);
        EXPECT_EQ(playback.voice.paused, 0);
        for (int i = 0; i < 200 && playback.voice.active; ++i) {
            wait_ms(10);
            poll_channel(&playback.voice);
        }
        EXPECT_FALSE(playback.voice.active);
        // All that waveOut was given, or the whole file through MCI.
        const std::uint64_t frames = c.waveout ? sim_written_samples(start.block).size() / audio.block_align
                                               : start.frames;
        const std::uint64_t length = sim_frames_to_ms(frames, audio.rate);
        std::uint64_t end = 0;
        for (const SimSoundEvent& e : sim.sound.events)
            if (e.kind == SimSoundEventKind::end && e.source == start.source) end = e.time_ms;
        EXPECT_EQ(end, start.time_ms + 3000 + length);
    }
    EXPECT_EQ(playback.pause_failure_logged, 0);
    EXPECT_EQ(playback.resume_failure_logged, 0);
}

TEST_F(PauseTest, OnlySoundingChannelsAreHeld)
{
    const std::string wav = put("a.wav", short_wav());
    const std::string mp3 = put("a.mp3", fixture("tone_mono_8k.mp3"));
    // A music track through MCI that has played out stays active: nothing to hold.
    ASSERT_EQ(play_file(&playback.music[0], mp3.c_str(), 0, 1000, -1), 1);
    // A WAV whose buffer is done but not yet released by the upkeep.
    ASSERT_EQ(play_file(&playback.sfx, wav.c_str(), 0, 1000, -1), 1);
    wait_ms(2000);
    ASSERT_EQ(play_file(&playback.ambience, mp3.c_str(), 1, 1000, -1), 1);
    take_commands();
    pause_sounding_channels();
    EXPECT_EQ(take_commands(),
              (std::vector<std::string>{"status kavrimus0 mode", "status kavriamb mode", "pause kavriamb"}));
    EXPECT_EQ(playback.music[0].paused, 0);
    EXPECT_EQ(playback.sfx.paused, 0);
    EXPECT_EQ(playback.ambience.paused, 1);
    pause_sounding_channels();  // the held one is left alone; the ended one is asked again
    EXPECT_EQ(take_commands(), std::vector<std::string>{"status kavrimus0 mode"});
    resume_paused_channels();
    EXPECT_EQ(take_commands(), std::vector<std::string>{"resume kavriamb"});
    EXPECT_EQ(mode("kavriamb"), "playing");
    EXPECT_TRUE(log_text().find("FAILED") == std::string::npos);
}

// What cannot be held is stopped rather than heard over the menu; what cannot
// go on is stopped rather than left waiting. Each kind is logged once.
TEST_F(PauseTest, AChannelThatCannotBeHeldOrGoOnIsStoppedAndTheFailureLoggedOnce)
{
    const std::string wav = put("a.wav", short_wav());
    const std::string mp3 = put("a.mp3", fixture("tone_mono_8k.mp3"));
    struct Step {
        SimFault fault;
        bool on_waveout;
    };
    const Step steps[] = {
        {SimFault::mci_pause, false},
        {SimFault::waveout_pause, true},
        {SimFault::mci_resume, false},
        {SimFault::waveout_restart, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(sim_fault_info(step.fault).name);
        const bool on_waveout = step.on_waveout;
        ASSERT_EQ(play_file(&playback.music[0], (on_waveout ? wav : mp3).c_str(), 1, 1000, -1), 1);
        ASSERT_EQ(play_file(&playback.voice, (on_waveout ? wav : mp3).c_str(), 0, 1000, -1), 1);
        sim_heal();
        sim_fail(step.fault);
        pause_sounding_channels();
        resume_paused_channels();
        sim_heal();
        EXPECT_FALSE(playback.music[0].active);
        EXPECT_FALSE(playback.voice.active);
        EXPECT_EQ(sim.accounting.open_mci_aliases + sim.accounting.open_wave_devices, 0);
    }
    // The first failure of each kind is logged, on the first channel it met.
    EXPECT_EQ(log_lines(), (std::vector<std::string>{
                               "PLAY LOOP: " + mp3,
                               "PLAY ONCE: " + mp3,
                               "PAUSE FAILED, channel stopped: kavrimus0",
                               "PLAY WAV LOOP: " + wav,
                               "PLAY WAV ONCE: " + wav,
                               "PLAY LOOP: " + mp3,
                               "PLAY ONCE: " + mp3,
                               "RESUME FAILED, channel stopped: kavrimus0",
                               "PLAY WAV LOOP: " + wav,
                               "PLAY WAV ONCE: " + wav,
                           }));
}

TEST_F(PauseTest, SlidersScaleWhatAChannelIsSentByItsGroup)
{
    struct Case {
        AudioChannel* channel;
        std::int32_t radio;
        std::int32_t sfx;
        std::int32_t volume;
        std::int32_t sent;
    };
    const Case cases[] = {
        {&playback.music[0], 32, 64, 850, 425}, {&playback.music[1], 1, 0, 1000, 15},
        {&playback.preview, 0, 64, 1000, 0},    {&playback.voice, 0, 32, 1000, 500},
        {&playback.sfx, 64, 63, 850, 836},      {&playback.events[7], 64, 64, 999, 999},
        {&playback.ambience, 64, 48, 700, 525},
    };
    for (const Case& c : cases) {
        playback.sliders = GameSliders{c.radio, c.sfx};
        EXPECT_EQ(slider_volume(c.channel, c.volume), c.sent) << c.channel->alias;
    }
}

// A start and every later volume command carry the slider; the channel keeps
// the volume it was asked for, so a fade starts from the setting's terms.
TEST_F(PauseTest, MciVolumesFollowTheSlidersOnlyWhenWhatIsSentChanges)
{
    const std::string mp3 = put("a.mp3", fixture("tone_mono_8k.mp3"));
    const std::string wav = put("a.wav", short_wav());
    playback.sliders = GameSliders{};
    follow_game_sliders(32, 64);
    ASSERT_EQ(play_file(&playback.music[0], mp3.c_str(), 1, 850, -1), 1);
    ASSERT_EQ(play_file(&playback.voice, mp3.c_str(), 1, 1000, -1), 1);
    ASSERT_EQ(play_file(&playback.ambience, mp3.c_str(), 1, 0, -1), 1);
    sim_fail(SimFault::waveout_open);
    ASSERT_EQ(play_file(&playback.sfx, wav.c_str(), 1, 850, -1), 1);  // WAV through MCI: fixed volume
    sim_heal();
    ASSERT_EQ(play_file(&playback.events[0], wav.c_str(), 1, 1000, -1), 1);  // waveOut
    EXPECT_EQ(playback.music[0].volume, 850);
    std::vector<std::string> sent;
    for (const std::string& c : take_commands())
        if (c.rfind("setaudio", 0) == 0) sent.push_back(c);
    EXPECT_EQ(sent, (std::vector<std::string>{"setaudio kavrimus0 volume to 425", "setaudio kavrivoice volume to 1000",
                                              "setaudio kavriamb volume to 0"}));

    struct Move {
        std::int32_t radio;
        std::int32_t sfx;
        std::vector<std::string> sent;
    };
    const Move moves[] = {
        {32, 64, {}},
        {64, 64, {"setaudio kavrimus0 volume to 850"}},
        {64, 16, {"setaudio kavrivoice volume to 250"}},  // ambience at 0 stays 0: nothing sent
        {0, 0, {"setaudio kavrimus0 volume to 0", "setaudio kavrivoice volume to 0"}},
        {1, 0, {"setaudio kavrimus0 volume to 13"}},
    };
    for (const Move& m : moves) {
        follow_game_sliders(m.radio, m.sfx);
        EXPECT_EQ(take_commands(), m.sent) << m.radio << " " << m.sfx;
        EXPECT_EQ(playback.music[0].volume, 850);
    }
    // The fixed-volume channels were never asked, so no WAV warning either.
    EXPECT_EQ(playback.wav_volume_warned, 1);  // from the fixed WAV's own start at 850
    const std::size_t lines = log_lines().size();
    follow_game_sliders(64, 64);
    EXPECT_EQ(log_lines().size(), lines);

    // Once volume commands are refused, a slider sends nothing.
    take_commands();
    playback.mci_volume_unsupported = 1;
    follow_game_sliders(10, 10);
    EXPECT_EQ(take_commands(), std::vector<std::string>{});
}

// A sound on waveOut follows its slider from the next buffer it queues: the
// volume times the slider for a decoded MP3, the slider alone for a WAV; at
// 64 the buffers hold exactly what they always did.
TEST_F(PauseTest, WaveOutSoundsFollowTheSlidersFromTheNextBuffer)
{
    const std::string ram = put("ram.mp3", id3_tagged(fixture("tone_mono_8k.mp3"), 16, false));
    std::string square, float_square;
    for (int i = 0; i < 8000; ++i) {
        square += le16(static_cast<std::uint16_t>(i % 16 < 8 ? 12000 : -12000));
        const float v = i % 16 < 8 ? 0.375f : -0.375f;
        std::uint32_t bits;
        std::memcpy(&bits, &v, 4);
        float_square += le32(bits);
    }
    const std::string wav = put("w.wav", pcm_wav(1, 1, 8000, 16, square));
    const std::string float_wav = put("f.wav", pcm_wav(3, 1, 8000, 32, float_square));
    sim_fail(SimFault::mci_open, "*.mp3");
    sim.sound.keep_samples = 1;
    // The loudest sample of the kept run's bytes from..to, in 16-bit steps.
    auto peak_of_run = [&](std::size_t from, std::size_t to, bool is_float) {
        const std::vector<std::uint8_t> run = last_run();
        double top = 0;
        const std::size_t width = is_float ? 4 : 2;
        for (std::size_t i = from; i + width <= run.size() && i < to; i += width) {
            double v;
            if (is_float) {
                float f;
                std::memcpy(&f, &run[i], 4);
                v = f * 32768.0;
            } else {
                v = static_cast<std::int16_t>(run[i] | (run[i + 1] << 8));
            }
            top = std::max(top, std::fabs(v));
        }
        return top;
    };
    for (const std::string& path : {ram, wav, float_wav}) {
        const bool is_float = path == float_wav;
        playback.sliders = GameSliders{64, 64};
        ASSERT_EQ(play_file(&playback.sfx, path.c_str(), 1, 800, -1), 1) << path;
        take_commands();
        const std::size_t queued = last_run().size();  // the whole ring, queued at the start
        const double full = peak_of_run(0, queued, is_float);
        ASSERT_GT(full, 1000) << path;
        follow_game_sliders(64, 16);
        EXPECT_EQ(take_commands(), std::vector<std::string>{});  // nothing is sent to a waveOut channel
        play_out(&playback.sfx, 1000);
        // What was queued before the move keeps its level; what came after has a quarter of it.
        EXPECT_EQ(peak_of_run(0, queued, is_float), full) << path;
        EXPECT_NEAR(peak_of_run(queued, SIZE_MAX, is_float), full / 4, 1) << path;
        follow_game_sliders(64, 0);
        const std::size_t before = last_run().size();
        play_out(&playback.sfx, 1000);
        EXPECT_EQ(peak_of_run(before, SIZE_MAX, is_float), 0) << path;
        stop_channel(&playback.sfx);
    }
}

}  // namespace
