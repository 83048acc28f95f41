// Generated missions replayed twice: by this build's simulator (the walking
// search) and by soundtether-sim-literal (the same simulator with the
// name-by-name search it replaced). Their traces must be identical, line for
// line and millisecond for millisecond, while cue files come and go, codes
// settle late, objectives go back, F10 is pressed and folders stop listing.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/sim/sim_world.h"
#include "random_tree.h"
#include "support/sim_fixture.h"
#include "support/wav_writer.h"
#include "tools/replay/sim_run.h"

namespace fs = std::filesystem;

namespace {

// Three shards of four missions cover seeds 5000 to 5011. No two shards share a seed, which also
// keeps their test folders apart, since those are named by seed.
constexpr int kShards = 3;
constexpr int kMissionsPerShard = 4;

// Paths may hold blanks ("GTA San Andreas User Files").
std::string quoted(const std::string& path)
{
    // Nothing inside is escaped, so a path given here must not hold a double quote itself.
    return "\"" + path + "\"";
}

// A scenario line in the making: milliseconds from the start, then the command.
struct TimedEvent {
    std::uint64_t time;
    std::string text;
};

// Writes a square wave at 8000 frames a second, eight frames at 1000 and eight at -1000 (0xFC18 as
// a signed 16-bit value). 4000 frames last half a second, 40000 five seconds.
void write_wav(const fs::path& path, std::uint32_t frames)
{
    std::string samples;
    for (std::uint32_t i = 0; i < frames; ++i) samples += le16((i / 8) % 2 ? 1000 : 0xFC18);
    std::ofstream(path, std::ios::binary) << pcm_wav(1, 1, 8000, 16, samples);
}

// Returns what the other simulator prints on standard output, or an empty string when it could not
// be started. The command goes through a shell: single quotes keep blanks and the backslashes of
// the exe path as they are, so no path may hold a single quote.
std::string run_literal(const std::string& scenario, const std::string& game_dir, const std::string& exe)
{
    const std::string command = std::string(ST_LITERAL_SIM) + " run --trace --game-dir '" + game_dir +
                                "' --exe-path '" + exe + "' '" + scenario + "'";
    std::string out;
    if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
        char block[4096];
        std::size_t n;
        while ((n = std::fread(block, 1, sizeof block, pipe)) > 0) out.append(block, n);
        ::pclose(pipe);
    }
    return out;
}

// The first line where two traces part, for the failure message.
std::string first_difference(const std::string& a, const std::string& b)
{
    std::istringstream x(a), y(b);
    std::string lx, ly;
    for (int line = 1;; ++line) {
        // Both sides are read before either is judged, so the two streams stay on the same line
        // number.
        const bool gx = static_cast<bool>(std::getline(x, lx));
        const bool gy = static_cast<bool>(std::getline(y, ly));
        // A missing newline at the very end is not seen here: "a\n" and "a" give "none" although
        // the strings differ.
        if (!gx && !gy) return "none";
        if (!gx || !gy || lx != ly)
            return "line " + std::to_string(line) + ":\n  walking: " + (gx ? lx : "<end>") +
                   "\n  literal: " + (gy ? ly : "<end>");
    }
}

}  // namespace

class LookupTraceTest : public SimTest, public ::testing::WithParamInterface<int> {
protected:
    // Writes a mission: its starting game folder (sound files and INI) in
    // `initial`, its scenario and the sources its puts copy in `mission`.
    void make_mission(unsigned seed, RandomTree& tree, const fs::path& mission, const fs::path& initial)
    {
        fs::create_directories(mission / "src");
        fs::create_directories(initial);
        const fs::path fixtures = fs::path(ST_SOURCE_DIR) / "tests" / "fixtures";
        fs::copy_file(fixtures / "tone_mono_8k.mp3", mission / "src" / "mono.mp3");
        fs::copy_file(fixtures / "tone_stereo_44k.mp3", mission / "src" / "stereo.mp3");
        write_wav(mission / "src" / "short.wav", 4000);
        write_wav(mission / "src" / "long.wav", 40000);
        std::ofstream(mission / "src" / "empty.mp3") << "";
        // The empty name stands for no source: the file is then created with nothing in it.
        const std::vector<std::string> sources = {"mono.mp3", "stereo.mp3", "short.wav", "long.wav", "empty.mp3", ""};

        std::error_code ec;
        const int files = 4 + tree.pick(20);
        for (int i = 0; i < files; ++i) {
            const fs::path path = initial / tree.cue_file();
            fs::create_directories(path.parent_path(), ec);
            // Drawn before the path is checked, so a skipped file uses up the same random draws as
            // a written one.
            const std::string& source = tree.one_of(sources);
            // An error here means the parent folder could not be made, for instance because an
            // earlier file bears its name. Such a path is passed over, and so is one already
            // taken.
            if (ec || fs::exists(path, ec)) continue;
            if (source.empty()) std::ofstream(path) << "";
            else fs::copy_file(mission / "src" / source, path, ec);
        }
        for (int i = tree.pick(4); i > 0; --i) fs::create_directories(initial / tree.folder(), ec);

        const std::vector<std::string> codes = {"AUTO", "AUTO", "AUTO", "AB12x", "KAVRI"};
        const std::vector<std::string> fallbacks = {"KAVRI", "KAVRI", "", "Zz9Zz", "AB12x"};
        std::ofstream(initial / "KAVRI_SoundTether.ini")
            << "[Audio]\nCode=" << tree.one_of(codes) << "\nFallbackCode=" << tree.one_of(fallbacks)
            << "\nLogMissingTracks=" << tree.pick(2) << "\n[Formats]\nPreferWav=" << tree.pick(2)
            << "\n[Playback]\nPlainNumbersAsOneShots=" << tree.pick(2) << "\nQueueNarration=" << tree.pick(2)
            << "\n[Sync]\nRetryIntervalMs=" << 100 + tree.pick(1400) << "\nRetryWindowMs=" << 500 + tree.pick(15000)
            << "\n";

        std::vector<TimedEvent> events;
        // Missions last from 20000 to 44999 ms, and any_time stays below that end.
        const std::uint64_t end = 20000 + static_cast<std::uint64_t>(tree.pick(25000));
        auto at = [&](std::uint64_t t, const std::string& text) { events.push_back(TimedEvent{t, text}); };
        auto any_time = [&] { return static_cast<std::uint64_t>(tree.pick(static_cast<int>(end))); };
        at(0, "mission 1");
        const std::vector<std::string> game_codes = {"SD/AB12x", "SD/AB12x", "SD/KAVRI", "SD/Zz9Zz", ""};
        // For every fourth seed the code text arrives only after three seconds, while objectives
        // are already being set from time 0.
        at(seed % 4 == 0 ? 3000 : 0, "code " + tree.one_of(game_codes));
        // Objectives mostly climb, now and then go back.
        int objective = 0;
        for (std::uint64_t t = 0; t < end; t += 200 + static_cast<std::uint64_t>(tree.pick(8000))) {
            at(t, "objective " + std::to_string(objective));
            // One time in five the objective drops by one unless it is 0. Otherwise it climbs and
            // wraps, 0, 1, 2, 3, 0, so it stays within 0 to 3.
            objective = tree.chance(0.2) && objective > 0 ? objective - 1 : (objective + 1) % 4;
        }
        std::vector<std::string> put;
        for (int i = 4 + tree.pick(16); i > 0; --i) {
            const std::string path = tree.cue_file();
            const std::string& source = tree.one_of(sources);
            at(any_time(), "put " + quoted(path) + (source.empty() ? "" : " " + quoted("src/" + source)));
            put.push_back(path);
        }
        // Picks among the paths put above, but at a time of its own, so a remove may come before
        // its put or hit the same path twice.
        for (int i = tree.pick(8); i > 0 && !put.empty(); --i) at(any_time(), "remove " + quoted(tree.one_of(put)));
        for (int i = tree.pick(4); i > 0; --i) at(any_time(), "press F10");
        if (tree.chance(0.4)) {
            static const std::vector<std::string> folders = {"a", "b", "sub dir", "Music", "ab12x", "*"};
            const std::uint64_t t = any_time();
            at(t, "fail listing " + quoted(tree.one_of(folders)));
            // At most 9999 ms after the failure. A heal that falls at or past the end is dropped
            // below, and the listing then fails until the mission is over.
            at(t + static_cast<std::uint64_t>(tree.pick(10000)), "heal");
        }
        // Events were added out of order. The sort must be stable because equal times keep their
        // order of adding: "mission 1" stays ahead of the code and the first objective at time 0,
        // and a failure ahead of a heal in the same millisecond.
        std::stable_sort(events.begin(), events.end(),
                         [](const TimedEvent& a, const TimedEvent& b) { return a.time < b.time; });
        std::ofstream scenario(mission / "scenario.txt");
        for (const TimedEvent& e : events)
            if (e.time < end) scenario << e.time << " " << e.text << "\n";
        scenario << end << " end\n";
    }
};

// Each mission is generated once and then played from two equal copies of its starting folder,
// with the same scenario and exe path, so only the search can make the traces differ.
TEST_P(LookupTraceTest, TracesMatchTheNameByNameSearch)
{
    for (int m = 0; m < kMissionsPerShard; ++m) {
        const unsigned seed = 5000u + static_cast<unsigned>(GetParam() * kMissionsPerShard + m);
        SCOPED_TRACE("seed " + std::to_string(seed));
        const bool long_names = seed % 3 == 0;
        const std::string exe = long_names ? "C:\\" + std::string(400 + seed % 90, 'G') + "\\gta_sa.exe"
                                           : "C:\\Games\\GTA San Andreas\\gta_sa.exe";
        // The last argument is what 739 leaves after the game folder with its closing backslash;
        // the 10 taken off is the length of "gta_sa.exe". The short path gives 739 - 25 = 714,
        // seed 5001 with its 451 letters gives 739 - 455 = 284.
        RandomTree tree(seed, long_names, 739 - static_cast<int>(exe.size() - 10));

        const fs::path root = make_test_folder("mission" + std::to_string(seed));
        const fs::path mission = root / "mission", initial = root / "initial";
        make_mission(seed, tree, mission, initial);
        const fs::path walking = root / "walking", literal = root / "literal";
        // Puts and removes change the game folder during a run, so each simulator needs its own
        // copy.
        fs::copy(initial, walking, fs::copy_options::recursive);
        fs::copy(initial, literal, fs::copy_options::recursive);

        SimRunOptions options;
        options.scenario_path = (mission / "scenario.txt").string();
        options.game_dir = walking.string();
        options.exe_path = exe;
        options.capture_trace = true;
        std::string error;
        ASSERT_EQ(sim_run(options, &error), 0) << error;
        const std::string walked = sim.trace;
        const std::string expected = run_literal(options.scenario_path, literal.string(), exe);
        ASSERT_FALSE(expected.empty()) << "the literal simulator printed nothing";
        EXPECT_EQ(walked, expected) << "first difference: " << first_difference(walked, expected) << "\nmission in "
                                    << root;
        // Returning here leaves the mission's folder on disk, where the message above points; only
        // missions that matched are removed.
        if (HasFailure()) return;
        fs::remove_all(root);
    }
}

INSTANTIATE_TEST_SUITE_P(Shards, LookupTraceTest, ::testing::Range(0, kShards));
