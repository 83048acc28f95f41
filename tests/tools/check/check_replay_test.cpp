// check's table of each stage against a replay of that stage: over seeded
// random folders (stages with markers and every cue, names that shadow one
// another, a fallback code's folder, each INI choice that changes what
// plays), what check says starts and acts is what the plugin, replaying the
// stage alone in the simulated game, starts and logs.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "lookup/cue_vocabulary.h"
#include "platform/sim/sim_world.h"
#include "support/sim_fixture.h"
#include "tools/check/folder_check.h"
#include "tools/replay/sim_run.h"
#include "tools/replay/sound_record.h"
#include "tools/sim/play_through.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kGameFolder = "C:\\Games\\GTA San Andreas\\";

struct Rng {
    std::uint64_t state;
    std::uint64_t below(std::uint64_t n)
    {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return (z ^ (z >> 31)) % n;
    }
    bool percent(int p) { return below(100) < static_cast<std::uint64_t>(p); }
};

void put_le(std::string* out, std::uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i) *out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// A quiet 16-bit mono WAV of a fifth of a second: short enough that voice
// lines and narration that queue all play within a stage's hold.
std::string short_wav()
{
    const std::uint32_t frames = 4410;
    std::string data;
    for (std::uint32_t i = 0; i < frames; ++i) put_le(&data, (i % 50) < 25 ? 3000 : 0xF448, 2);
    std::string out = "RIFF";
    put_le(&out, static_cast<std::uint32_t>(36 + data.size()), 4);
    out += "WAVEfmt ";
    put_le(&out, 16, 4);
    put_le(&out, 1, 2);
    put_le(&out, 1, 2);
    put_le(&out, 22050, 4);
    put_le(&out, 44100, 4);
    put_le(&out, 2, 2);
    put_le(&out, 16, 2);
    out += "data";
    put_le(&out, static_cast<std::uint32_t>(data.size()), 4);
    return out + data;
}

std::string fixture_mp3()
{
    std::ifstream in(std::string(ST_SOURCE_DIR) + "/tests/fixtures/tone_mono_8k.mp3", std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Where a cue's file lies: the code folder, or a place the lookup ranks
// before or after it (a prefixed name, a subfolder, a later root, the
// fallback code's folder).
std::string cue_folder(Rng& rng)
{
    const char* const places[] = {"userfiles/SD/AB12x/", "userfiles/SD/AB12x/", "userfiles/SD/AB12x/sub/",
                                  "CLEO/SD/AB12x/", "SD/KAVRI/"};
    return places[rng.below(sizeof places / sizeof places[0])];
}

// A folder for stages 1 to 6. Stage 1 has every cue in both formats and
// every marker; stage 2 every cue and every marker but "_stopall"; the rest
// draw cues and markers at random, some twice under names that shadow.
void lay_out_folder(Rng& rng, const std::string& game_dir)
{
    const std::string wav = short_wav(), mp3 = fixture_mp3();
    auto put = [&](const std::string& relative, const std::string& bytes) {
        const fs::path path = fs::path(game_dir) / relative;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    };
    for (int stage = 1; stage <= 6; ++stage) {
        const std::string number = std::to_string(stage);
        for (const CueName& cue : kCueVocabulary) {
            const bool every = stage == 1 || (stage == 2 && cue.kind != CueKind::stop_all);
            if (!every && !rng.percent(cue.marker ? 25 : 55)) continue;
            const std::string folder = every ? "userfiles/SD/AB12x/" : cue_folder(rng);
            const std::string name = number + cue.suffix;
            if (cue.marker) {
                put(folder + name, "");
                continue;
            }
            const int formats = every ? 3 : 1 + static_cast<int>(rng.below(3));  // 1 WAV, 2 MP3, 3 both
            if (formats & 1) put(folder + name + ".wav", wav);
            if (formats & 2) put(folder + name + ".mp3", mp3);
            if (rng.percent(30))
                put("userfiles/SD/AB12x/" + std::string(rng.percent(50) ? "ST73_" : "STD_") + name + ".wav", wav);
        }
    }
    std::string ini = "[Playback]\r\nPlainNumbersAsOneShots=" + std::to_string(rng.percent(75) ? 1 : 0) +
                      "\r\nQueueNarration=" + std::to_string(rng.percent(50) ? 1 : 0) +
                      "\r\n[Formats]\r\nPreferWav=" + std::to_string(rng.percent(50) ? 1 : 0) +
                      "\r\n[Transitions]\r\nEnableFades=" + std::to_string(rng.percent(50) ? 1 : 0) +
                      "\r\n[MissionOffsets]\r\nAB12x=0\r\n";
    put("KAVRI_SoundTether.ini", ini);
}

std::string relative_of(const std::string& windows_path)
{
    std::string relative = windows_path.substr(std::string(kGameFolder).size());
    for (char& c : relative)
        if (c == '\\') c = '/';
    return relative;
}

// What the replay of one stage did: the files that sound on once its
// dispatch is over (a file started and stopped in the same millisecond does
// not), and its log.
struct Replay {
    std::set<std::string> sounded;
    std::string trace;
};

Replay replay_stage(const FolderCheck& check, std::int64_t stage, const std::string& folder)
{
    PlayThroughChoice choice;
    choice.first_stage = choice.last_stage = stage;
    std::string plan, why;
    const std::string scenario = play_through_scenario(check, choice, &plan, &why);
    EXPECT_FALSE(scenario.empty()) << why;
    SimRunOptions options;
    options.scenario_path = folder + "/stage" + std::to_string(stage) + ".txt";
    std::ofstream(options.scenario_path) << scenario;
    options.game_dir = check.game_dir;
    options.capture_trace = true;
    std::string error;
    EXPECT_EQ(sim_run(options, &error), 0) << error;
    Replay replay;
    replay.trace = sim.trace;
    const SoundRecord record = read_sound_record(sim.trace);
    for (const SoundSourceView& source : record.sources)
        for (int index : source.plays) {
            const SoundPlay& play = record.plays[static_cast<std::size_t>(index)];
            if (!(play.stopped && play.stop_ms == play.start_ms) && !source.path.empty())
                replay.sounded.insert(relative_of(source.path));
        }
    return replay;
}

// The log line a marker writes when it acts; null for "_fadeout", which
// from silence has nothing to fade and writes none.
const char* marker_line(CueKind kind)
{
    switch (kind) {
    case CueKind::stop_all:
        return "STOP ALL: ";
    case CueKind::stop_music:
        return "MUSIC STOP: ";
    case CueKind::stop_voices:
        return "VOICE STOP: ";
    case CueKind::stop_effect:
        return "SFX STOP: ";
    case CueKind::stop_ambience:
        return "AMBIENCE STOP: ";
    default:
        return nullptr;
    }
}

std::string windows_of(const std::string& relative)
{
    std::string path = kGameFolder + relative;
    for (char& c : path)
        if (c == '/') c = '\\';
    return path;
}

// Holds check's table of every stage to its replay: each sound cue starts
// exactly when check says it does (with the file check names), each marker
// acts exactly when check says it does.
void expect_check_matches_replay(const FolderCheck& check, const std::string& folder)
{
    for (const StageSummary& summary : check.stages) {
        SCOPED_TRACE("stage " + std::to_string(summary.stage));
        const Replay replay = replay_stage(check, summary.stage, folder);
        std::set<std::string> said;
        for (const StageCue& cue : summary.cues) {
            SCOPED_TRACE(cue.path);
            const CueName& name = *find_cue_name(cue.cue.c_str());
            if (!cue.marker) {
                const bool sounded = replay.sounded.count(cue.path) ||
                                     (!cue.alternate.empty() && replay.sounded.count(cue.alternate));
                EXPECT_EQ(cue.acts, sounded);
            } else if (const char* line = marker_line(name.kind)) {
                EXPECT_EQ(cue.acts, replay.trace.find(line + windows_of(cue.path) + "\n") != std::string::npos);
            }
        }
        // And file by file: the ones check says play are the ones that sound.
        for (const CheckedFile& f : check.files)
            if (f.stage == summary.stage && !f.marker && f.plays()) said.insert(f.path);
        EXPECT_EQ(said, replay.sounded);
    }
}

}  // namespace

class CheckReplayTest : public SimTest {};

// A stage with a marker and every cue, and stages drawn at random: check
// says what the replay does.
TEST_F(CheckReplayTest, CheckSaysWhatEachStagePlays)
{
    for (std::uint64_t seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Rng rng{seed};
        const std::string folder = make_test_folder("seed" + std::to_string(seed));
        const std::string game = folder + "/game";
        lay_out_folder(rng, game);
        FolderCheck check;
        std::string error;
        ASSERT_TRUE(check_folder(game, "AB12x", &check, &error)) << error;
        ASSERT_FALSE(check.stages.empty());
        expect_check_matches_replay(check, folder);
    }
}
