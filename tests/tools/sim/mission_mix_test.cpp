// The mix_* scenarios heard: each replayed with --mix and measured, so that
// a mission with its own mix file sounds as its author set it. Music is an
// MP3 at 440 Hz (a second track at 660 Hz) that MCI plays at a volume, voice
// lines WAVs at 1000 Hz played at their recorded level of 0.5; each level is
// read at its own pitch, music levels as ratios of the same track's level at
// another moment of the run.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/sim/sim_world.h"
#include "support/mix_fixture.h"
#include "support/sim_fixture.h"
#include "tools/sim/run_with_outputs.h"

namespace {

constexpr double kMusicHz = 440;
constexpr double kSecondMusicHz = 660;
constexpr double kVoiceHz = 1000;
constexpr double kVoiceLevel = 0.5;

class MissionMixMixdownTest : public SimTest {
protected:
    // Replays tests/scenarios/<name> with --mix and reads the mix back.
    Mix play(const std::string& name)
    {
        SimRunOptions options;
        options.scenario_path = std::string(ST_SCENARIO_DIR) + "/" + name + "/scenario.txt";
        options.capture_trace = true;
        RunOutputs outputs;
        outputs.mix_path = make_test_folder("out") + "/" + name + ".wav";
        std::string error;
        EXPECT_EQ(run_with_outputs(options, outputs, &error), 0) << error;
        std::ifstream in(outputs.mix_path, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        const std::string file = bytes.str();
        Mix mix;
        EXPECT_GT(file.size(), 44u);
        for (std::size_t i = 44; i + 4 <= file.size(); i += 4) {
            std::int16_t l, r;
            std::memcpy(&l, file.data() + i, 2);
            std::memcpy(&r, file.data() + i + 2, 2);
            mix.left.push_back(l / 32768.0f);
            mix.right.push_back(r / 32768.0f);
        }
        return mix;
    }
};

// Level of the hz component over [from, to) relative to `reference`.
double ratio(const Mix& mix, double hz, double from, double to, double reference)
{
    return amplitude_at(mix.left, hz, from, to) / reference;
}

// The music at the mission's share (600 of the player's 850: 510), ducked to
// 250/1000 of that within 300 ms of the voice line's start and back within
// 300 ms of the pass that saw it end; the voice at its share (500/1000 of its
// recorded level); the sliders at half on top of both.
TEST_F(MissionMixMixdownTest, MusicDucksUnderTheVoiceAndSharesAndSlidersMultiply)
{
    const Mix mix = play("mix_duck_under_voice");
    const double music = amplitude_at(mix.left, kMusicHz, 1100, 1900);
    ASSERT_GT(music, 0.1);
    // 850 x 600 / 1000 = 510 against a level of 850 in the next test's terms:
    // here the ducked level 127 / 510 is the mission's ratio.
    EXPECT_NEAR(amplitude_at(mix.left, kVoiceHz, 2050, 2950), kVoiceLevel * 0.5, 0.005);
    const double ramp = ratio(mix, kMusicHz, 2100, 2200, music);
    EXPECT_GT(ramp, 0.3);
    EXPECT_LT(ramp, 0.9);
    EXPECT_NEAR(ratio(mix, kMusicHz, 2300, 2950, music), 127.0 / 510, 0.01);
    EXPECT_NEAR(ratio(mix, kMusicHz, 3350, 3550, music), 1.0, 0.01);
    // Radio and effects sliders at 32 from 3600.
    EXPECT_NEAR(ratio(mix, kMusicHz, 3650, 3950, music), 255.0 / 510, 0.01);
    EXPECT_NEAR(amplitude_at(mix.left, kVoiceHz, 4050, 4950), kVoiceLevel * 0.5 * 0.5, 0.005);
    EXPECT_NEAR(ratio(mix, kMusicHz, 4300, 4950, music), 63.0 / 510, 0.01);
}

// A crossfade under the voice line stays a crossfade at the ducked level
// (300/1000), the music comes back when the voice ends, and a fade-out under
// the next voice line fades from the ducked level.
TEST_F(MissionMixMixdownTest, ACrossfadeAndAFadeOutUnderAVoiceKeepTheDuckedLevel)
{
    const Mix mix = play("mix_duck_fades");
    const double first = amplitude_at(mix.left, kMusicHz, 1600, 2400);
    const double second = amplitude_at(mix.left, kSecondMusicHz, 5400, 5900);
    ASSERT_GT(first, 0.1);
    ASSERT_GT(second, 0.1);
    // The crossfade, 2500 to 3500, in 100 ms steps: the old track down and
    // the new one up, each under the ducked level; they cross halfway.
    double old_before = 1, new_before = 0;
    for (double t = 2700; t < 3500; t += 100) {
        SCOPED_TRACE(t);
        const double old_level = ratio(mix, kMusicHz, t, t + 100, first);
        const double new_level = ratio(mix, kSecondMusicHz, t, t + 100, second);
        EXPECT_LE(old_level, 0.3 * 1.02);
        EXPECT_LE(new_level, 0.3 * 1.02);
        EXPECT_LT(old_level, old_before);
        EXPECT_GT(new_level, new_before);
        old_before = old_level;
        new_before = new_level;
    }
    EXPECT_NEAR(ratio(mix, kMusicHz, 2950, 3050, first), ratio(mix, kSecondMusicHz, 2950, 3050, second), 0.03);
    EXPECT_LT(ratio(mix, kMusicHz, 3550, 4900, first), 0.01);
    EXPECT_NEAR(ratio(mix, kSecondMusicHz, 3600, 4900, second), 0.3, 0.01);
    // The fade-out from 6000 over 1000 ms, under a voice line since 6000.
    double before = 0.3 * 1.02;
    for (double t = 6200; t < 7000; t += 100) {
        SCOPED_TRACE(t);
        const double level = ratio(mix, kSecondMusicHz, t, t + 100, second);
        EXPECT_LT(level, before);
        before = level;
    }
    EXPECT_LT(amplitude_at(mix.left, kSecondMusicHz, 7050, 7950), 0.001);
}

// The game pauses halfway down (the whole way takes 1000 ms): silence for the
// pause, the duck where it was when the game goes on, and the rest of the way
// after it; the voice line ends 1500 ms late and the music comes back after.
TEST_F(MissionMixMixdownTest, TheDuckHoldsWhileTheGameIsPaused)
{
    const Mix mix = play("mix_duck_pause");
    const double music = amplitude_at(mix.left, kMusicHz, 1100, 1900);
    ASSERT_GT(music, 0.1);
    // The last step before the pause: 1000 - 800 x 450 / 1000.
    EXPECT_NEAR(ratio(mix, kMusicHz, 2455, 2500, music), 0.64, 0.02);
    EXPECT_EQ(rms(mix.left, 2510, 3990), 0.0);
    // Going on: 500 ms of the move have passed (the pause left out).
    EXPECT_NEAR(ratio(mix, kMusicHz, 4000, 4050, music), 0.6, 0.02);
    EXPECT_NEAR(ratio(mix, kMusicHz, 4550, 6400, music), 0.2, 0.01);
    EXPECT_NEAR(amplitude_at(mix.left, kVoiceHz, 4050, 6450), kVoiceLevel, 0.005);
    EXPECT_LT(amplitude_at(mix.left, kVoiceHz, 6550, 7950), 0.001);
    EXPECT_NEAR(ratio(mix, kMusicHz, 7600, 7950, music), 1.0, 0.01);
}

// The music loop decoded by the plugin goes round without a gap or a click:
// every 2 ms of it holds the tone, and the steps between samples across its
// loop points stay within a quarter of the steepest inside a pass (the
// codec's noise at the edges of the encoded second adds about a tenth; a
// sample missing or repeated at the loop point would double it, a gap or a
// jump would go far beyond). The ambience loop whose decoder was refused
// plays on MCI, with the gap MCI leaves at every pass.
TEST_F(MissionMixMixdownTest, ASeamlessLoopIsSampleContinuousAndTheFallbackIsNot)
{
    const Mix mix = play("mix_seamless_loop");
    const std::vector<float>& s = mix.left;
    const double steady = rms(s, 1500, 1900);
    ASSERT_GT(steady, 0.2);
    double lowest = 1;
    for (double t = 1100; t < 3900; t += 1) lowest = std::min(lowest, rms(s, t, t + 2));
    EXPECT_GT(lowest, 0.9 * steady);
    auto steepest = [&s](double from_ms, double to_ms) {
        double top = 0;
        for (auto i = static_cast<std::size_t>(from_ms * 44.1); i < static_cast<std::size_t>(to_ms * 44.1); ++i)
            top = std::max(top, static_cast<double>(std::fabs(s[i] - s[i - 1])));
        return top;
    };
    const double inside = steepest(1300, 1800);
    EXPECT_NEAR(inside, 2 * M_PI * 441 / 44100 * steady * std::sqrt(2.0), 0.002);
    EXPECT_LT(steepest(1100, 3900), 1.25 * inside);
    const double peak = steady * std::sqrt(2.0);
    EXPECT_NEAR(amplitude_at(s, 441, 4000, 6900), peak, 0.01);

    // The ambience on MCI (600 Hz, at the player's 700): somewhere in each
    // second after its first pass, 20 ms without it.
    const double ambience = amplitude_at(s, 600, 4100, 4900);
    ASSERT_GT(ambience, 0.1);
    double quietest = 1;
    for (double t = 4900; t < 6900; t += 5) quietest = std::min(quietest, amplitude_at(s, 600, t, t + 20));
    EXPECT_LT(quietest, 0.1 * ambience);
}

// Hostile files do only what their clamped values say: Voice=-5 silences the
// voices, MusicUnderVoice=abc ducks nothing; a BOM hides the mix; UTF-16 is
// read (music at half, ducked to half again); the Music key on the last of
// ten thousand lines is read (a quarter).
TEST_F(MissionMixMixdownTest, AHostileFileDoesOnlyWhatItsClampedValuesSay)
{
    const Mix mix = play("mix_hostile_file");
    const double music = amplitude_at(mix.left, kMusicHz, 1100, 1900);
    ASSERT_GT(music, 0.1);
    EXPECT_LT(amplitude_at(mix.left, kVoiceHz, 2050, 2950), 0.001);
    EXPECT_NEAR(ratio(mix, kMusicHz, 2300, 2950, music), 1.0, 0.01);
    EXPECT_NEAR(amplitude_at(mix.left, kVoiceHz, 12050, 12950), kVoiceLevel, 0.005);
    EXPECT_NEAR(ratio(mix, kMusicHz, 12300, 12950, music), 1.0, 0.01);
    EXPECT_NEAR(ratio(mix, kMusicHz, 20400, 21900, music), 0.5, 0.01);
    EXPECT_NEAR(ratio(mix, kMusicHz, 22350, 22950, music), 0.25, 0.01);
    EXPECT_NEAR(ratio(mix, kMusicHz, 30400, 31900, music), 0.25, 0.01);
}

TEST_F(MissionMixMixdownTest, ThePlayersMissionMixOffKeepsThePlayersLevels)
{
    const Mix mix = play("mix_player_off");
    const double music = amplitude_at(mix.left, kMusicHz, 1100, 1900);
    ASSERT_GT(music, 0.1);
    for (double mission : {0.0, 10000.0}) {
        EXPECT_NEAR(ratio(mix, kMusicHz, mission + 2300, mission + 2950, music), 1.0, 0.01);
        EXPECT_NEAR(amplitude_at(mix.left, kVoiceHz, mission + 2050, mission + 2950), kVoiceLevel, 0.005);
    }
    EXPECT_NEAR(ratio(mix, kMusicHz, 10400, 11900, music), 1.0, 0.01);
}

// Mission 1 at AB12x's mix (music 500/1000, ducked to 200/1000); mission 2,
// its file removed, at the player's levels; the code switched to CD34y, its
// own mix (voices at 400/1000).
TEST_F(MissionMixMixdownTest, TheMixIsReadAgainForEachMissionAndEachCode)
{
    const Mix mix = play("mix_removed_between_missions");
    const double mixed = amplitude_at(mix.left, kMusicHz, 1100, 1900);
    const double own = amplitude_at(mix.left, kMusicHz, 10400, 11900);
    ASSERT_GT(own, 0.1);
    EXPECT_NEAR(mixed / own, 0.5, 0.01);
    EXPECT_NEAR(ratio(mix, kMusicHz, 2300, 2950, mixed), 0.2, 0.01);
    EXPECT_NEAR(ratio(mix, kMusicHz, 12300, 12950, own), 1.0, 0.01);
    EXPECT_NEAR(ratio(mix, kMusicHz, 13400, 14900, own), 1.0, 0.01);
    EXPECT_NEAR(amplitude_at(mix.left, kVoiceHz, 15050, 15950), kVoiceLevel * 0.4, 0.005);
}

}  // namespace
