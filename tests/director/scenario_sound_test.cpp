// Scenario folders replayed in-process, then read through the sim's record of
// MCI commands and sound sources: what the log does not show, such as the
// volume each pass sends during a fade, which alias a track went to, and
// when each channel was let go.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/sim/sim_multimedia.h"
#include "platform/sim/sim_world.h"
#include "support/scenario_check.h"

namespace {

using Lines = std::vector<std::string>;

constexpr std::uint64_t kFirstPassMs = 750;
constexpr std::uint64_t kPollMs = 50;

// The first main-loop pass at or after time t.
std::uint64_t pass_at_or_after(std::uint64_t t)
{
    if (t <= kFirstPassMs) return kFirstPassMs;
    return kFirstPassMs + (t - kFirstPassMs + kPollMs - 1) / kPollMs * kPollMs;
}

// MCI commands sent at time t that begin with prefix, in order.
Lines commands_at(std::uint64_t t, const std::string& prefix = "")
{
    Lines out;
    for (const SimMciRecord& record : sim.sound.commands) {
        const std::string& text = sim_mci_command(record);
        if (record.time_ms == t && text.compare(0, prefix.size(), prefix) == 0) out.push_back(text);
    }
    return out;
}

// Times of the commands that begin with prefix, within [from, to).
std::vector<std::uint64_t> command_times(const std::string& prefix, std::uint64_t from, std::uint64_t to)
{
    std::vector<std::uint64_t> out;
    for (const SimMciRecord& record : sim.sound.commands)
        if (record.time_ms >= from && record.time_ms < to && sim_mci_command(record).rfind(prefix, 0) == 0)
            out.push_back(record.time_ms);
    return out;
}

// The MCI source that opened the file whose path ends in `file`, the n-th
// such opening counting from 0; -1 when there is none.
int mci_source(const std::string& file, int n = 0)
{
    for (std::size_t i = 0; i < sim.sound.sources.size(); ++i) {
        const SimSoundSource& s = sim.sound.sources[i];
        if (s.route == SimRoute::mci && s.path.size() >= file.size() &&
            s.path.compare(s.path.size() - file.size(), file.size(), file) == 0 && n-- == 0)
            return static_cast<int>(i);
    }
    return -1;
}

// The waveOut sources in the order they were opened.
std::vector<int> waveout_sources()
{
    std::vector<int> out;
    for (std::size_t i = 0; i < sim.sound.sources.size(); ++i)
        if (sim.sound.sources[i].route == SimRoute::waveout) out.push_back(static_cast<int>(i));
    return out;
}

std::vector<std::uint64_t> event_times(int source, SimSoundEventKind kind)
{
    std::vector<std::uint64_t> out;
    for (const SimSoundEvent& e : sim.sound.events)
        if (e.source == source && e.kind == kind) out.push_back(e.time_ms);
    return out;
}

// Position of the first event of that kind of the source in the record.
std::size_t event_index(int source, SimSoundEventKind kind)
{
    for (std::size_t i = 0; i < sim.sound.events.size(); ++i)
        if (sim.sound.events[i].source == source && sim.sound.events[i].kind == kind) return i;
    return sim.sound.events.size();
}

std::uint64_t closed_at(int source)
{
    const std::vector<std::uint64_t> t = event_times(source, SimSoundEventKind::close);
    return t.empty() ? UINT64_MAX : t.front();
}

void run(const std::string& folder)
{
    const ScenarioOutcome outcome = run_scenario_folder(folder);
    ASSERT_EQ(outcome.status, 0) << outcome.error;
    ASSERT_EQ(outcome.compared, outcome.expected);
}

std::string volume(const char* alias, int level)
{
    return std::string("setaudio ") + alias + " volume to " + std::to_string(level);
}

TEST(DirectorSound, FadeInAndCrossfadeSendOneVolumePerChannelAndPass)
{
    run("director_crossfade");

    // Fade-in over 500 ms: the start at 0, then t * 850 / 500 each pass.
    EXPECT_EQ(commands_at(1000, "setaudio"), (Lines{volume("kavrimus0", 0), volume("kavrimus0", 0)}));
    EXPECT_EQ(commands_at(1050, "setaudio"), Lines{volume("kavrimus0", 85)});
    EXPECT_EQ(commands_at(1250, "setaudio"), Lines{volume("kavrimus0", 425)});
    EXPECT_EQ(commands_at(1500, "setaudio"), (Lines{volume("kavrimus0", 850), volume("kavrimus0", 850)}));
    EXPECT_TRUE(command_times("setaudio", 1550, 2000).empty());

    // Crossfade over 700 ms from 850 to 850 onto the other channel.
    EXPECT_EQ(commands_at(2000, "setaudio"),
              (Lines{volume("kavrimus1", 0), volume("kavrimus0", 850), volume("kavrimus1", 0)}));
    EXPECT_EQ(commands_at(2300, "setaudio"), (Lines{volume("kavrimus0", 485), volume("kavrimus1", 364)}));
    for (std::uint64_t t = 2050; t < 2700; t += kPollMs) EXPECT_EQ(commands_at(t, "setaudio").size(), 2u) << t;
    // The finishing pass: outgoing to 0 and incoming to full before the stop,
    // all before the music channels are polled.
    EXPECT_EQ(commands_at(2700), (Lines{volume("kavrimus0", 0), volume("kavrimus1", 850), "stop kavrimus0",
                                        "close kavrimus0", volume("kavrimus1", 850), "status kavrimus1 mode"}));
    EXPECT_TRUE(command_times("setaudio", 2750, 3000).empty());

    // Stage 3 crossfades back onto kavrimus0; stage 4's stop-all ends it.
    EXPECT_EQ(sim.sound.sources[mci_source("3_loop.mp3")].name, "kavrimus0");
    EXPECT_EQ(closed_at(mci_source("3_loop.mp3")), 3200u);
    EXPECT_EQ(closed_at(mci_source("2_loop.mp3")), 3200u);
    EXPECT_TRUE(command_times("setaudio", 3250, 4000).empty());

    // A WAV track never fades: it starts on waveOut, then the old track stops.
    const int fading = mci_source("5_loop.mp3");
    ASSERT_EQ(waveout_sources().size(), 1u);
    const int wav = waveout_sources().front();
    EXPECT_EQ(sim.sound.sources[wav].opened_ms, 5000u);
    EXPECT_EQ(closed_at(fading), 5000u);
    EXPECT_LT(event_index(wav, SimSoundEventKind::open), event_index(fading, SimSoundEventKind::stop));
    EXPECT_TRUE(command_times("setaudio", 5000, 6000).empty());
}

TEST(DirectorSound, FadeOutFallsOverFadeOutMsAndAWavStopsAtOnce)
{
    run("director_fadeout");
    EXPECT_EQ(commands_at(2000, "setaudio"), Lines{volume("kavrimus0", 850)});
    EXPECT_EQ(commands_at(2450, "setaudio"), Lines{volume("kavrimus0", 425)});
    EXPECT_EQ(commands_at(2850, "setaudio"), Lines{volume("kavrimus0", 47)});
    EXPECT_EQ(commands_at(2900, "setaudio"), Lines{volume("kavrimus0", 0)});
    EXPECT_EQ(closed_at(mci_source("1_loop.mp3")), 2900u);

    const std::vector<int> wavs = waveout_sources();
    ASSERT_EQ(wavs.size(), 2u);
    EXPECT_EQ(closed_at(wavs[0]), 5000u);
    EXPECT_EQ(closed_at(wavs[1]), 7000u);
    EXPECT_TRUE(command_times("setaudio", 2950, 9000).empty());
}

TEST(DirectorSound, AFailingVolumeCommandEndsTheCrossfadeAndAllLaterFades)
{
    run("director_fade_volume_failure");
    const std::vector<std::uint64_t> volumes = command_times("setaudio", 2300, 6000);
    ASSERT_EQ(volumes, std::vector<std::uint64_t>{2300});  // the one that failed
    for (const SimMciRecord& record : sim.sound.commands) {
        if (record.time_ms == 2300 && sim_mci_command(record).rfind("setaudio", 0) == 0) {
            EXPECT_EQ(sim_mci_command(record), volume("kavrimus0", 485));
            EXPECT_NE(record.result, 0u);
        }
    }
    EXPECT_EQ(closed_at(mci_source("1_loop.mp3")), 2300u);
    // Stage 3 switches at once: the new track starts, then the old one stops.
    const int second = mci_source("2_loop.mp3");
    const int third = mci_source("3_loop.mp3");
    EXPECT_EQ(sim.sound.sources[third].name, "kavrimus0");
    EXPECT_EQ(closed_at(second), 3000u);
    EXPECT_LT(event_index(third, SimSoundEventKind::open), event_index(second, SimSoundEventKind::stop));
    // Stage 4's fade-out marker stops at once.
    EXPECT_EQ(closed_at(third), 4000u);
}

TEST(DirectorSound, StopAllMarkerClosesEveryChannelAndStartsNothing)
{
    run("director_stopall");
    ASSERT_EQ(sim.sound.sources.size(), 3u);  // music, voice, ambience of stage 1
    for (std::size_t i = 0; i < sim.sound.sources.size(); ++i) {
        EXPECT_EQ(sim.sound.sources[i].opened_ms, 1000u) << i;
        EXPECT_EQ(closed_at(static_cast<int>(i)), 2000u) << i;
    }
}

TEST(DirectorSound, MusicAlternatesChannelsAndAPlainNumberBecomesMusic)
{
    run("director_music_stop_plain");
    const int loop = mci_source("1_loop.mp3");
    const int plain2 = mci_source("2.mp3");
    const int plain3 = mci_source("3.mp3");
    EXPECT_EQ(sim.sound.sources[loop].name, "kavrimus0");
    EXPECT_EQ(closed_at(loop), 2000u);
    // The stop left no current music: the next track takes channel 0.
    EXPECT_EQ(sim.sound.sources[plain2].name, "kavrimus0");
    EXPECT_EQ(sim.sound.sources[plain3].name, "kavrimus1");
    // Echo prevention: the old track is silent before the new one opens.
    EXPECT_EQ(closed_at(plain2), 3000u);
    EXPECT_LT(event_index(plain2, SimSoundEventKind::close), event_index(plain3, SimSoundEventKind::open));
}

TEST(DirectorSound, TheMusicUpkeepLoopsReleasesOrKeepsAnEndedTrack)
{
    run("director_music_upkeep");

    // The looping MCI track restarts in the pass that finds it stopped.
    const int loop = mci_source("1_loop.mp3");
    std::vector<std::uint64_t> expected;
    for (std::uint64_t end : event_times(loop, SimSoundEventKind::end))
        if (end < 2000) expected.push_back(pass_at_or_after(end));
    ASSERT_GE(expected.size(), 2u);
    EXPECT_EQ(command_times("seek kavrimus0 to start", 0, 2000), expected);
    EXPECT_EQ(command_times("play kavrimus0", 0, 2000).size(), expected.size() + 1);  // + "play ... from 0"

    // The one-shot MCI track ends and stays open: still "stopped" when asked,
    // never restarted, closed only when stage 3 replaces it.
    const int once = mci_source("2_.mp3");
    EXPECT_EQ(sim.sound.sources[once].name, "kavrimus1");
    const std::vector<std::uint64_t> ends = event_times(once, SimSoundEventKind::end);
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_LT(ends.front(), 3000u);
    EXPECT_EQ(closed_at(once), 3000u);
    EXPECT_EQ(command_times("play kavrimus1", 2000, 3000).size(), 1u);
    EXPECT_EQ(commands_at(2950, "status kavrimus1"), Lines{"status kavrimus1 mode"});
    for (const SimMciRecord& record : sim.sound.commands) {
        if (record.time_ms == 2950 && sim_mci_command(record) == "status kavrimus1 mode") {
            EXPECT_EQ(sim_mci_reply(record), "stopped");
        }
    }

    // The one-shot WAV on waveOut is released in the pass after its end.
    ASSERT_EQ(waveout_sources().size(), 1u);
    const int wav = waveout_sources().front();
    const std::vector<std::uint64_t> wav_end = event_times(wav, SimSoundEventKind::end);
    ASSERT_EQ(wav_end.size(), 1u);
    EXPECT_EQ(closed_at(wav), pass_at_or_after(wav_end.front()));
}

TEST(DirectorSound, VoiceStopsCutTheVoicesTheyFind)
{
    run("director_voice_stop");
    // 1.wav, 2_voice.wav and 4.wav; 1_voice.wav and 3.wav never sound.
    const std::vector<int> wavs = waveout_sources();
    ASSERT_EQ(wavs.size(), 3u);
    const std::uint64_t opened[] = {1000, 2000, 3000};
    const std::uint64_t closed[] = {2000, 2500, 3000};
    for (std::size_t i = 0; i < wavs.size(); ++i) {
        EXPECT_EQ(sim.sound.sources[wavs[i]].opened_ms, opened[i]) << i;
        EXPECT_EQ(closed_at(wavs[i]), closed[i]) << i;
        EXPECT_TRUE(event_times(wavs[i], SimSoundEventKind::end).empty()) << i;
    }
}

TEST(DirectorSound, ThePreviewPlaysOnItsOwnAliasAndALoopFileOnlyOnce)
{
    run("hotkeys_f10_toggle");
    const int first = mci_source("1_.mp3", 0);
    const int second = mci_source("1_.mp3", 1);
    ASSERT_GE(second, 0);
    EXPECT_EQ(mci_source("1_.mp3", 2), -1);
    EXPECT_EQ(sim.sound.sources[first].name, "kavritest");
    EXPECT_EQ(sim.sound.sources[first].opened_ms, 1000u);
    EXPECT_EQ(closed_at(first), 4500u);
    EXPECT_EQ(sim.sound.sources[second].opened_ms, 5000u);
    EXPECT_EQ(closed_at(second), 5500u);

    run("hotkeys_f10_lookup");
    ASSERT_EQ(waveout_sources().size(), 1u);
    const int wav = waveout_sources().front();
    EXPECT_EQ(event_times(wav, SimSoundEventKind::start).size(), 1u);
    const std::vector<std::uint64_t> end = event_times(wav, SimSoundEventKind::end);
    ASSERT_EQ(end.size(), 1u);
    EXPECT_EQ(closed_at(wav), pass_at_or_after(end.front()));
}

}  // namespace
