// Following the game, pass by pass: what each main-loop pass sends to the
// sound card when a slider moves or the game pauses, and that nothing of it
// happens on another game version or with the [Game] settings off.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/sim/sim_multimedia.h"
#include "platform/sim/sim_world.h"
#include "playback/audio_channel.h"
#include "playback/channel_stop.h"
#include "playback/play_file.h"
#include "playback/playback_state.h"
#include "runtime/plugin_clock.h"
#include "runtime/process_paths.h"
#include "runtime/settings.h"
#include "support/sim_fixture.h"
#include "support/wav_writer.h"
#include "worker/worker.h"

namespace {

class GameFollowTest : public SimTest {
protected:
    void SetUp() override
    {
        SimTest::SetUp();
        build_process_paths();
        mp3_ = put("music.mp3", fixture("tone_mono_8k.mp3"));
        keys_ = PassKeys{};
        seen_ = 0;
        log_seen_ = 0;
    }
    void TearDown() override
    {
        for (AudioChannel* channel : AllChannels) stop_channel(channel);
        expect_nothing_left_open();
        SimTest::TearDown();
    }

    std::string put(const std::string& name, const std::string& content)
    {
        write_file(name, content);
        return "C:\\Games\\GTA San Andreas\\" + name;
    }
    // A WAV of 8000 Hz mono 8-bit, `ms` long.
    void put_wav(std::uint32_t ms) { wav_ = put("voice.wav", pcm_wav(1, 1, 8000, 8, std::string(ms * 8, '\x80'))); }

    // One main-loop pass and its sleep.
    void pass()
    {
        main_loop_pass(&keys_);
        os_sleep(static_cast<std::uint32_t>(settings.PollMs));
    }
    // The MCI commands sent since the last call that begin with `prefix`.
    std::vector<std::string> take_commands(const std::string& prefix = "")
    {
        std::vector<std::string> out;
        for (; seen_ < sim.sound.commands.size(); ++seen_) {
            const std::string& text = sim_mci_command(sim.sound.commands[seen_]);
            if (text.compare(0, prefix.size(), prefix) == 0) out.push_back(text);
        }
        return out;
    }
    std::vector<std::string> take_log()
    {
        std::vector<std::string> lines;
        std::istringstream in(log_text());
        std::size_t index = 0;
        for (std::string line; std::getline(in, line); ++index)
            if (index >= log_seen_) lines.push_back(line);
        log_seen_ = index;
        return lines;
    }

    PassKeys keys_{};
    std::string mp3_;
    std::string wav_;
    std::size_t seen_ = 0;
    std::size_t log_seen_ = 0;
};

using Lines = std::vector<std::string>;

TEST_F(GameFollowTest, AMovedSliderChangesTheMciVolumesOnTheNextPassOnce)
{
    decide_game_follow();
    ASSERT_EQ(play_file(&playback.music[0], mp3_.c_str(), 1, settings.Music, -1), 1);
    ASSERT_EQ(play_file(&playback.voice, mp3_.c_str(), 1, settings.Voice, -1), 1);
    pass();
    EXPECT_EQ(take_commands("setaudio"),
              Lines({"setaudio kavrimus0 volume to 850", "setaudio kavrivoice volume to 1000"}));

    struct Step {
        std::uint32_t address;
        std::uint8_t value;
        Lines sent;
    };
    const Step steps[] = {
        {kSimRadioVolumeAddress, 32, {"setaudio kavrimus0 volume to 425"}},
        {kSimRadioVolumeAddress, 32, {}},
        {kSimSfxVolumeAddress, 48, {"setaudio kavrivoice volume to 750"}},
        {kSimRadioVolumeAddress, 0, {"setaudio kavrimus0 volume to 0"}},
        {kSimSfxVolumeAddress, 64, {"setaudio kavrivoice volume to 1000"}},
    };
    for (const Step& step : steps) {
        sim_set_game_byte(step.address, step.value);
        pass();
        EXPECT_EQ(take_commands("setaudio"), step.sent) << int(step.value);
        pass();
        EXPECT_EQ(take_commands("setaudio"), Lines{}) << "the pass after " << int(step.value);
    }
    EXPECT_EQ(take_log(), Lines({"PLAY LOOP: " + mp3_, "PLAY LOOP: " + mp3_}));

    // With FollowGameVolume off the sliders are not looked at.
    settings.FollowGameVolume = 0;
    sim_set_game_byte(kSimRadioVolumeAddress, 64);
    pass();
    EXPECT_EQ(take_commands("setaudio"), Lines{});
}

// While the game is paused every sounding channel is held and no pass sends
// anything or starts anything; F11 still answers. The game going on lets every
// held sound go on, and its time was not counted.
TEST_F(GameFollowTest, APauseHoldsEverySoundAndThePluginClockUntilTheGameGoesOn)
{
    put_wav(2000);
    decide_game_follow();
    ASSERT_EQ(play_file(&playback.music[0], mp3_.c_str(), 1, settings.Music, -1), 1);
    ASSERT_EQ(play_file(&playback.voice, wav_.c_str(), 0, settings.Voice, -1), 1);
    pass();
    take_commands();
    take_log();

    sim_set_game_byte(kSimMenuActiveAddress, 1);
    const std::uint32_t clock_at_pause = plugin_ticks();
    pass();
    EXPECT_EQ(take_log(), Lines{"GAME PAUSED: audio paused"});
    EXPECT_EQ(take_commands(), Lines({"status kavrimus0 mode", "pause kavrimus0"}));
    EXPECT_EQ(playback.music[0].paused, 1);
    EXPECT_EQ(playback.voice.paused, 1);

    sim.key_f10 = 1;  // the preview is not started in the menu
    pass();
    sim.key_f11 = 1;
    for (int i = 0; i < 60; ++i) pass();
    EXPECT_EQ(take_log(), Lines{"F11 mission=0 objective=0 code=UNSET"});
    EXPECT_EQ(take_commands(), Lines{});
    EXPECT_EQ(plugin_ticks(), clock_at_pause);
    EXPECT_FALSE(playback.preview.active);

    // The player leaves the menu with F10 still down: it does not act.
    sim_set_game_byte(kSimMenuActiveAddress, 0);
    pass();
    EXPECT_EQ(take_log(), Lines{"GAME RESUMED: audio resumed"});
    EXPECT_EQ(take_commands("resume"), Lines{"resume kavrimus0"});
    EXPECT_EQ(playback.music[0].paused, 0);
    EXPECT_EQ(playback.voice.paused, 0);
    EXPECT_FALSE(playback.preview.active);
    EXPECT_EQ(plugin_ticks() - clock_at_pause, 50u);  // one pass of running time so far
    EXPECT_EQ(os_tick_count() - plugin_ticks(), 62u * 50u);

    // The voice had 1950 ms left when the menu opened: it ends that much later.
    const std::uint64_t resumed = sim.now_ms - 50;
    while (playback.voice.active && sim.now_ms < resumed + 3000) pass();
    std::uint64_t end = 0;
    for (const SimSoundEvent& e : sim.sound.events)
        if (e.kind == SimSoundEventKind::end &&
            sim.sound.sources[static_cast<std::size_t>(e.source)].route == SimRoute::waveout)
            end = e.time_ms;
    EXPECT_EQ(end, resumed + 1950);
}

TEST_F(GameFollowTest, WithPauseWithGameOffThePauseChangesNothing)
{
    settings.PauseWithGame = 0;
    decide_game_follow();
    ASSERT_EQ(play_file(&playback.music[0], mp3_.c_str(), 1, settings.Music, -1), 1);
    pass();
    take_commands();
    sim_set_game_byte(kSimUserPauseAddress, 1);
    sim_set_game_byte(kSimRadioVolumeAddress, 16);
    pass();
    // The slider is still followed; the pause is not.
    EXPECT_EQ(take_commands(), Lines({"setaudio kavrimus0 volume to 212", "status kavrimus0 mode"}));
    EXPECT_EQ(take_log(), Lines{"PLAY LOOP: " + mp3_});
    EXPECT_EQ(plugin_ticks(), os_tick_count());
}

// On any other executable the plugin reads nothing beyond the script
// globals and behaves as if the game had no pause and no sliders.
TEST_F(GameFollowTest, AnotherGameVersionIsSaidOnceAndNothingMoreIsRead)
{
    struct Case {
        const char* name;
        bool other_version;  // else: the signature's address is not mapped at all
        std::int32_t pause_with_game;
        std::int32_t follow_game_volume;
        bool line;
    };
    const Case cases[] = {
        {"another version", true, 1, 1, true},
        {"an unmapped signature", false, 1, 0, true},
        {"both settings off", true, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        if (c.other_version) sim_set_game_version(0);
        else sim_fail(SimFault::game_memory);
        settings.PauseWithGame = c.pause_with_game;
        settings.FollowGameVolume = c.follow_game_volume;
        decide_game_follow();
        EXPECT_EQ(worker.game_follow.on, 0);
        ASSERT_EQ(play_file(&playback.music[0], mp3_.c_str(), 1, settings.Music, -1), 1);
        sim_set_game_byte(kSimUserPauseAddress, 1);
        sim_set_game_byte(kSimRadioVolumeAddress, 0);
        take_commands();
        for (int i = 0; i < 5; ++i) pass();
        EXPECT_EQ(take_commands(), Lines(5, "status kavrimus0 mode"));
        const Lines said = {"GAME VERSION: not GTA SA 1.0 US; pause and volume sliders not followed",
                            "PLAY LOOP: " + mp3_};
        EXPECT_EQ(take_log(), c.line ? said : Lines{said[1]});
        EXPECT_EQ(sim.accounting.unmapped_game_reads, 0);
    }
}

}  // namespace
