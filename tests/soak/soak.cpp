// soundtether-soak: a long, seeded, random mission for the simulator, run
// pass by pass with checks after every pass.
//
// Each round is a few virtual hours of one random mission: objectives going
// forward and back, code changes, missions starting and ending, cue files and
// mission mix files put and removed, fault rules failing and healing, F10 and
// F11 presses, under random settings and a random start tick. A round is written out first, as
// a scenario folder (scenario.txt, the settings.ini and sounds it puts, and
// `options`), and then read back and run against an empty game folder,
// DIR/game, so the folder is exactly what ran:
//   rm -rf DIR/game && mkdir DIR/game && soundtether-sim run $(cat DIR/options) DIR/scenario.txt
// replays it, and `soundtether-soak --replay DIR` replays it with the checks.
//
// After every pass of the main loop every channel must be consistent
// (tests/support/channel_check.h); after the shutdown nothing may be left
// open or allocated. A failing round's scenario is cut to end just after the
// failing pass, its folder kept, and the command fails.
//
// Usage: soundtether-soak HOURS SEED OUTDIR
//        soundtether-soak --replay DIR
// With SOAK_KEEP set in the environment, passing rounds' folders are kept too.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "lookup/cue_vocabulary.h"
#include "platform/platform.h"
#include "platform/sim/sim_folders.h"
#include "platform/sim/sim_world.h"
#include "support/channel_check.h"
#include "support/checked_replay.h"
#include "support/wav_writer.h"
#include "tools/replay/scenario.h"
#include "tools/replay/sim_run.h"

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kHourMs = 3600000;
// The longest a round may be, 14,400,000 ms; a longer run is split into several rounds, each with
// its own folder.
constexpr std::uint64_t kRoundMs = 4 * kHourMs;
constexpr const char* kExePath = "C:\\Games\\GTA San Andreas\\gta_sa.exe";

// splitmix64: the same numbers from a seed on every machine.
struct Rng {
    std::uint64_t state;
    std::uint64_t next()
    {
        // The state only steps by a fixed odd constant, and the lines after it mix a copy.
        // Unsigned overflow is part of the method.
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // A bound of 0 gives 0 and draws no number, so the generator does not advance; it also avoids
    // a division by zero.
    std::uint64_t below(std::uint64_t n) { return n ? next() % n : 0; }
    // Both ends can come up: between(-3, -1) asks below(3) for 0, 1 or 2 and gives -3, -2 or -1.
    // `high` must not be less than `low`.
    std::int64_t between(std::int64_t low, std::int64_t high)
    {
        return low + static_cast<std::int64_t>(below(static_cast<std::uint64_t>(high - low + 1)));
    }
    // percent(30) holds for the draws 0 to 29 out of 0 to 99; 0 never holds and 100 always does.
    bool percent(int p) { return below(100) < static_cast<std::uint64_t>(p); }
    template <typename T, std::size_t N>
    const T& pick(const T (&items)[N])
    {
        // Each slot is equally likely, so an entry repeated in a table is drawn that much more
        // often. The tables below set their weights this way.
        return items[below(N)];
    }
};

// ---------------------------------------------------------------------------
// The sounds a round puts: WAVs made here, MP3s from the test fixtures.
// ---------------------------------------------------------------------------

std::string wav(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits, double seconds)
{
    // Bytes in one frame over all channels: 16-bit stereo gives 16 / 8 * 2 = 4. With 20 seconds at
    // 22050 Hz that makes 441,000 frames and 1,764,000 data bytes.
    const std::uint16_t align = static_cast<std::uint16_t>(bits / 8 * channels);
    const std::uint32_t frames = static_cast<std::uint32_t>(seconds * rate);
    std::string data(static_cast<std::size_t>(frames) * align, '\0');
    // A repeating pattern instead of silence: the bytes go 0, 37, 10 and so on, and the mask keeps
    // them below 64.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>((i * 37) & 0x3F);
    // 0xFFFE is the tag of the extensible WAV format, which has a longer header and so its own
    // writer; other tags go into the plain header as they are.
    return tag == 0xFFFE ? extensible_pcm_wav(channels, rate, bits, data) : pcm_wav(tag, channels, rate, bits, data);
}

std::string read_all(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Puts an ID3v2 tag in front of the audio. The tag's size field holds 7 bits a byte, so the bytes
// 0, 0, 1, 0 mean 128, which must equal the zero bytes that follow. The length 10 is given because
// the header contains zero bytes that would otherwise end the string.
std::string id3(const std::string& audio)
{
    return std::string("ID3\x04\x00\x00\x00\x00\x01\x00", 10) + std::string(128, '\0') + audio;
}

// The names in these tables go into the scenario as sources, so each must be written by
// write_sources; a new entry needs a `put` there as well.
const char* const kWavSources[] = {"sounds/short.wav",      "sounds/long.wav",   "sounds/float.wav",
                                   "sounds/extensible.wav", "sounds/broken.wav", "sounds/empty.wav"};
const char* const kMp3Sources[] = {"sounds/tone.mp3", "sounds/tagged.mp3", "sounds/long_tagged.mp3",
                                   "sounds/noise.mp3"};
// Mission mix files: one that ducks and loops seamlessly, one at the extremes,
// hostile ones (values out of range and no numbers, a BOM, UTF-16), empty.
const char* const kMixSources[] = {"mixes/duck.ini", "mixes/extremes.ini", "mixes/hostile.ini",
                                   "mixes/bom.ini",  "mixes/utf16.ini",    "mixes/empty.ini"};

void write_sources(const fs::path& dir)
{
    fs::create_directories(dir / "sounds");
    auto put = [&](const char* name, const std::string& bytes) {
        std::ofstream(dir / name, std::ios::binary) << bytes;
    };
    put("sounds/short.wav", wav(1, 1, 8000, 8, 0.3));
    put("sounds/long.wav", wav(1, 2, 22050, 16, 20.0));
    put("sounds/float.wav", wav(3, 1, 44100, 32, 2.0));
    put("sounds/extensible.wav", wav(0xFFFE, 2, 48000, 16, 1.0));
    // Thirty bytes are fewer than the 44 of a plain PCM WAV header, so the file breaks off before
    // any sample.
    put("sounds/broken.wav", wav(1, 1, 8000, 16, 1.0).substr(0, 30));
    put("sounds/empty.wav", "");
    const std::string mono = read_all(fs::path(ST_SOURCE_DIR) / "tests/fixtures/tone_mono_8k.mp3");
    const std::string stereo = read_all(fs::path(ST_SOURCE_DIR) / "tests/fixtures/tone_stereo_44k.mp3");
    std::string ten_seconds;
    // The copies are joined first and id3() is applied once to the whole, so this adds a single
    // tag at the start and none between the copies.
    for (int i = 0; i < 50; ++i) ten_seconds += stereo;
    put("sounds/tone.mp3", mono);
    put("sounds/tagged.mp3", id3(mono));
    put("sounds/long_tagged.mp3", id3(ten_seconds));
    std::string noise(3000, '\0');
    // Scrambled bytes computed from the index, not drawn from the Rng, so the file is the same in
    // every round and the round's random sequence is not touched.
    for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>((i * 2654435761u) >> 13);
    put("sounds/noise.mp3", id3(noise));

    fs::create_directories(dir / "mixes");
    put("mixes/duck.ini",
        "[Mix]\nMusic=700\nVoice=900\nSFX=500\nAmbience=600\nMusicUnderVoice=200\n"
        "DuckFadeMs=400\nSeamlessMp3Loops=1\n");
    put("mixes/extremes.ini", "[Mix]\nMusic=0\nVoice=1000\nMusicUnderVoice=0\nDuckFadeMs=0\nSeamlessMp3Loops=1\n");
    put("mixes/hostile.ini", "[Mix]\nMusic=-7\nVoice=huge\nDuckFadeMs=999999999999\nSeamlessMp3Loops=5\nWhat=1\n");
    put("mixes/bom.ini", "\xEF\xBB\xBF[Mix]\nMusicUnderVoice=100\n");
    // A little-endian byte-order mark, then every ASCII character followed by a zero byte, which
    // is its UTF-16 form.
    std::string utf16("\xFF\xFE", 2);
    for (char c : std::string("[Mix]\r\nMusic=400\r\nMusicUnderVoice=300\r\nSeamlessMp3Loops=1\r\n")) {
        utf16 += c;
        utf16 += '\0';
    }
    put("mixes/utf16.ini", utf16);
    put("mixes/empty.ini", "");
}

// ---------------------------------------------------------------------------
// A random round: settings and scenario.
// ---------------------------------------------------------------------------

std::string random_ini(Rng& rng)
{
    std::ostringstream ini;
    // 50 stands twice among five, so it is drawn in two rounds of five on average.
    const int polls[] = {25, 50, 50, 100, 250};
    // Since C++17 the operands of << are evaluated from left to right, so these draws are made in
    // the order they read. Moving, adding or dropping one changes every value drawn after it.
    ini << "[Audio]\nPollMs=" << rng.pick(polls) << "\nAutoWithoutMission=" << (rng.percent(20) ? 1 : 0)
        << "\nLogMissingTracks=" << (rng.percent(20) ? 1 : 0) << "\nMissionEndGraceMs=" << rng.between(1500, 8000)
        << "\n[Playback]\nPreventDuplicatePlayback=" << (rng.percent(80) ? 1 : 0)
        << "\nPlainNumbersAsOneShots=" << (rng.percent(70) ? 1 : 0)
        << "\nDebounceObjectiveRollback=" << (rng.percent(70) ? 1 : 0)
        << "\nQueueNarration=" << (rng.percent(80) ? 1 : 0)
        << "\nPreventMusicCrossfadeEcho=" << (rng.percent(40) ? 1 : 0)
        << "\n[Formats]\nPreferWav=" << (rng.percent(50) ? 1 : 0) << "\n[Volumes]\nMusic=" << rng.between(0, 1000)
        << "\nVoice=" << rng.between(0, 1000) << "\n[Transitions]\nEnableFades=" << (rng.percent(70) ? 1 : 0)
        << "\nCrossfadeMs=" << rng.between(0, 4000) << "\nFadeOutMs=" << rng.between(0, 4000)
        << "\nFadeInMs=" << rng.between(0, 3000) << "\n[Advanced]\nObjectiveOffset=" << rng.between(0, 5)
        << "\n[Game]\nPauseWithGame=" << (rng.percent(80) ? 1 : 0) << "\nFollowGameVolume=" << (rng.percent(80) ? 1 : 0)
        << "\nMissionMix=" << (rng.percent(85) ? 1 : 0)
        << "\n[Sync]\nAutoAlignFirstObjective=" << (rng.percent(70) ? 1 : 0) << "\nCodeSettlingMs="
        << rng.between(0, 1500)
        // Short retry intervals search the folders many times a second: a few rounds are enough.
        << "\nRetryIntervalMs=" << (rng.percent(15) ? rng.between(100, 500) : rng.between(500, 3000))
        << "\nRetryWindowMs=" << rng.between(500, 30000) << "\n[MissionOffsets]\nCD34y=" << rng.between(-1, 6) << "\n";
    return ini.str();
}

// One scenario event: its time in virtual milliseconds from the start of the run, and the command
// without that time.
struct Line {
    std::uint64_t time;
    std::string text;
};

// Makes the path of one cue file from a root, a code folder, perhaps a subfolder and prefix, a
// number from 1 to 9 and a name from the vocabulary. Repeated entries lean it towards likely
// places: half the paths use AB12x, and half have no subfolder.
std::string random_cue_path(Rng& rng)
{
    const char* const roots[] = {"userfiles/SD/", "SD/", "CLEO/SD/", "userfiles/SD/"};
    const char* const codes[] = {"AB12x", "AB12x", "CD34y", "KAVRI"};
    const char* const folders[] = {"", "", "", "sub/", "sub/deeper/", ".drafts/"};
    const char* const prefixes[] = {"", "", "", "ST73_", "STD_", "STD"};
    std::string path = std::string(rng.pick(roots)) + rng.pick(codes) + "/" + rng.pick(folders) + rng.pick(prefixes) +
                       std::to_string(rng.between(1, 9));
    // Every name the plugin knows: now and then a marker, else a sound cue in
    // either format.
    const bool marker = rng.percent(12);
    // The vocabulary must hold at least one marker and one sound cue: with an empty list below(0)
    // would give 0 and names[0] would read past the end.
    std::vector<const CueName*> names;
    for (const CueName& cue : kCueVocabulary)
        if (cue.marker == marker) names.push_back(&cue);
    const CueName& cue = *names[rng.below(names.size())];
    // A marker gets no extension here, and put_one later tells it from a sound by the missing dot.
    if (marker) return path + cue.suffix;
    return path + cue.suffix + (rng.percent(50) ? ".wav" : ".mp3");
}

// Gives the text after "fail ", which also serves after "heal " to take the same rule back. Four
// in ten are faults without a pattern, five in ten a fault with a file pattern, and one in ten a
// decoder allocation limit.
std::string random_fault(Rng& rng)
{
    const char* const plain[] = {"alloc",           "mci-play",      "mci-status",     "setaudio", "waveout-open",
                                 "waveout-prepare", "waveout-write", "decoder-alloc",  "log",      "mci-pause",
                                 "mci-resume",      "waveout-pause", "waveout-restart"};
    const char* const patterned[] = {"file-open", "file-size",      "file-read", "file-seek",
                                     "mci-open",  "mci-typed-open", "listing"};
    const char* const patterns[] = {"*", "*.wav", "*.mp3", "*.MP3", "1_*", "*loop*", "?_voice.*"};
    const int kind = static_cast<int>(rng.below(10));
    if (kind < 4) return rng.pick(plain);
    if (kind < 9) return std::string(rng.pick(patterned)) + " " + rng.pick(patterns);
    return "decoder-alloc-above " + std::to_string(rng.between(1000, 400000));
}

// Draws the events of one round while keeping its own idea of mission, objective, files put and
// rules set, so that later events can refer to earlier ones. The result is in time order, with
// nothing at or after `length_ms` but the closing "end".
std::vector<Line> random_scenario(Rng& rng, std::uint64_t length_ms)
{
    std::vector<Line> lines;
    // Appends in the order drawn, which is not always time order; the sort at the end puts that
    // right.
    auto add = [&](std::uint64_t t, const std::string& text) { lines.push_back({t, text}); };
    // A path put twice is listed twice, so a later remove can name a file that an earlier one
    // already took.
    std::vector<std::string> put_paths;
    std::vector<std::string> faults;
    // Mostly a source of the kind the name says, sometimes the other kind;
    // now and then a mission's mix file instead of a cue.
    auto put_one = [&](std::uint64_t t) {
        if (rng.percent(8)) {
            const char* const mix_roots[] = {"userfiles/SD/", "SD/", "CLEO/SD/"};
            const char* const mix_codes[] = {"AB12x", "AB12x", "CD34y", "KAVRI"};
            const std::string path = std::string(rng.pick(mix_roots)) + rng.pick(mix_codes) +
                                     "/KAVRI_SoundTether_Mix.ini";
            add(t, "put " + path + " " + rng.pick(kMixSources));
            put_paths.push_back(path);
            return;
        }
        const std::string path = random_cue_path(rng);
        const std::size_t dot = path.rfind('.');
        // A dot counts only after the last slash: in "SD/AB12x/.drafts/3" the only dot belongs to
        // the folder, so a name like that is still a marker.
        const bool marker = dot == std::string::npos || path.rfind('/') > dot;
        const bool wav_name = !marker && path.compare(dot, 4, ".wav") == 0;
        // In one case of five the source is of the other kind, so a .wav name can hold MP3 data
        // and the reverse.
        const bool wav_source = rng.percent(80) ? wav_name : !wav_name;
        // A marker is put without naming a source; a sound names one from the table chosen above.
        add(t, "put " + path +
                   (marker ? "" : std::string(" ") + (wav_source ? rng.pick(kWavSources) : rng.pick(kMp3Sources))));
        put_paths.push_back(path);
    };

    // AB12x, CD34y and KAVRI are the codes that cue and mix files are put under. The others name
    // folders no put fills, and the backslashes try the other separator.
    const char* const codes[] = {"SD/AB12x",  "SD/AB12x", "SD/AB12x", "SD/AB12x", "SD\\CD34y",
                                 "SD\\CD34y", "SD/KAVRI", "SD/ABCDE", "SD/EF56z", "xx"};
    int mission = rng.percent(70) ? 1 : 0;
    std::int64_t objective = rng.between(0, 2);
    // Added first at time 0, and the stable sort keeps it there, so the settings stand before
    // every other event of that time.
    add(0, "put KAVRI_SoundTether.ini settings.ini");
    // The game's version, and with it what of its memory is mapped, is what
    // the executable is: set before the start-up and never changed.
    if (rng.percent(15)) {
        add(0, "game-version other");
        if (rng.percent(50)) add(0, "fail game-memory");
    }
    add(0, "mission " + std::to_string(mission));
    add(0, "code " + std::string(rng.pick(codes)));
    add(0, "objective " + std::to_string(objective));
    // Forty files before the clock moves, so the round does not begin with empty sound folders.
    for (int i = 0; i < 40; ++i) put_one(0);

    std::uint64_t t = 0;
    for (;;) {
        const int gap = static_cast<int>(rng.below(100));
        // Three gaps in ten are under half a second, half are up to 5 seconds, 18 in 100 up to 30
        // seconds and 2 in 100 up to five minutes. That averages about 8 seconds, or some 1,800
        // turns in four hours at most.
        t += gap < 30   ? static_cast<std::uint64_t>(rng.between(20, 500))
             : gap < 80 ? static_cast<std::uint64_t>(rng.between(500, 5000))
             : gap < 98 ? static_cast<std::uint64_t>(rng.between(5000, 30000))
                        : static_cast<std::uint64_t>(rng.between(30000, 300000));
        if (t >= length_ms) break;
        // The bounds below add up: 30 in 100 change the objective, 6 the mission, 5 the code, 15
        // put and 7 remove a file, 8 set and 9 heal a fault, and the rest are keys, game state and
        // quiet time. Widening one branch narrows the next unless all later bounds move too.
        const int kind = static_cast<int>(rng.below(100));
        if (kind < 30) {
            const int step = static_cast<int>(rng.below(20));
            // Twelve steps in twenty go one forward, two skip one, three go back one and two jump
            // anywhere from 0 to 9.
            if (step < 12) objective += 1;
            else if (step < 14) objective += 2;
            else if (step < 17) objective -= 1;
            else if (step < 19) objective = rng.between(0, 9);
            else objective = rng.percent(50) ? rng.between(16380, 20000) : rng.between(-3, -1);
            if (objective > 12 || objective < -5) {
                // The mission is over: a new one starts a little later.
                add(t, "mission 0");
                // Moving `t` itself keeps later events behind the new mission's start; a step from
                // 12 to 13 is enough to get here.
                t += static_cast<std::uint64_t>(rng.between(100, 20000));
                add(t, "mission 1");
                objective = rng.between(0, 1);
            }
            add(t, "objective " + std::to_string(objective));
        } else if (kind < 36) {
            // Nine times in ten this flips between 0 and 1; otherwise it is any value from -1 to
            // 2.
            mission = rng.percent(10) ? static_cast<int>(rng.between(-1, 2)) : 1 - (mission != 0);
            add(t, "mission " + std::to_string(mission));
            // Any value but 1 is followed by mission 1 within 30 seconds, so `mission` is 1
            // whenever this branch is left and the round does not idle without one.
            if (mission != 1) {
                t += static_cast<std::uint64_t>(rng.between(100, 30000));
                add(t, "mission " + std::to_string(mission = 1));
            }
            if (rng.percent(50)) add(t, "objective " + std::to_string(objective = rng.between(0, 2)));
        } else if (kind < 41) {
            // One in ten sends the command with no code after it.
            add(t, rng.percent(90) ? "code " + std::string(rng.pick(codes)) : std::string("code"));
        } else if (kind < 56) {
            put_one(t);
        } else if (kind < 63) {
            if (!put_paths.empty()) {
                const std::size_t at = rng.below(put_paths.size());
                add(t, "remove " + put_paths[at]);
                // Only this one entry goes; a second put of the same path stays listed and can be
                // removed later.
                put_paths.erase(put_paths.begin() + static_cast<std::ptrdiff_t>(at));
            }
        } else if (kind < 71) {
            const std::string rule = random_fault(rng);
            add(t, "fail " + rule);
            // The exact text is kept because a heal must name the rule by the same kind and
            // pattern.
            faults.push_back(rule);
        } else if (kind < 80) {
            // With no rule on the list, or 15 times in 100, the heal names none and lifts them
            // all, so the list is emptied with it. Heals are drawn a little more often than
            // faults, which keeps rules from piling up.
            if (faults.empty() || rng.percent(15)) {
                add(t, "heal");
                faults.clear();
            } else {
                const std::size_t at = rng.below(faults.size());
                add(t, "heal " + faults[at]);
                faults.erase(faults.begin() + static_cast<std::ptrdiff_t>(at));
            }
        } else if (kind < 86) {
            add(t, "press F10");
        } else if (kind < 91) {
            add(t, "press F11");
        } else if (kind < 93) {
            // Down and up are drawn separately, so a key can stay held across many other events or
            // be released without having been down.
            add(t, std::string(rng.percent(50) ? "keydown " : "keyup ") + (rng.percent(50) ? "F10" : "F11"));
        } else if (kind < 97) {
            // The game pauses and resumes, opens its menu, moves its sliders.
            const int what = static_cast<int>(rng.below(5));
            if (what < 2) {
                add(t, "pause 1");
                // `t` is not moved to the end of the pause, so events drawn next can fall inside
                // it.
                add(t + static_cast<std::uint64_t>(rng.between(50, 20000)), "pause 0");
            } else if (what == 2) {
                add(t, std::string("menu ") + (rng.percent(50) ? "1" : "0"));
            } else if (what == 3) {
                add(t, "radio-volume " + std::to_string(rng.between(0, 64)));
            } else {
                add(t, "sfx-volume " + std::to_string(rng.between(0, 64)));
            }
        } else {
            // The game settles: nothing happens for a while.
            t += static_cast<std::uint64_t>(rng.between(0, 30000));
        }
    }
    // A pause ends after events drawn later; the events go in time order, and
    // none after the end.
    std::stable_sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) { return a.time < b.time; });
    while (!lines.empty() && lines.back().time >= length_ms) lines.pop_back();
    // Added after the sort and the cut so that it is surely the last line; write_scenario reads
    // the round's length from it.
    add(length_ms, "end");
    return lines;
}

// Writes the events up to and including `until_ms`, then an "end" line. A failure at 5000 ms in a
// longer round ends the file at 5001, so the events of the failing pass itself stay in; passing
// the round's own end writes it whole. `lines` must not be empty.
void write_scenario(const fs::path& file, const std::vector<Line>& lines, std::uint64_t until_ms)
{
    std::ofstream out(file);
    for (const Line& line : lines) {
        if (line.text == "end" || line.time > until_ms) continue;
        out << line.time << ' ' << line.text << '\n';
    }
    const std::uint64_t end = lines.back().time;
    out << (until_ms < end ? until_ms + 1 : end) << " end\n";
}

// ---------------------------------------------------------------------------
// A run with checks after every pass.
// ---------------------------------------------------------------------------

bool run_checked(const fs::path& dir, std::uint32_t start_tick, CheckedReplay* outcome, std::string* error)
{
    // False from this function means only that the scenario could not be parsed. A failed check
    // still returns true and is found in `outcome->ok`.
    const std::string scenario = (dir / "scenario.txt").string();
    std::vector<SimEvent> events;
    if (!parse_scenario(scenario, &events, error)) return false;
    const fs::path game = dir / "game";
    // Only done once the scenario has parsed. Files left from an earlier run would change what
    // this one finds, so the game folder starts empty.
    fs::remove_all(game);
    fs::create_directories(game);

    // As soundtether-sim run sets up a replay.
    sim_begin_replay(game.string(), kExePath, start_tick, std::move(events));
    *outcome = replay_checked(check_channels);
    // Done after the outcome is stored: the reset drops what the replay left open, and its
    // simulated disk layer, before the next round or the removal of the folder.
    sim_reset(game.string(), kExePath, start_tick);
    return true;
}

// Takes the tick from the first two words of `options`, where soak() writes it, and ignores the
// rest. A missing file or another first option gives 1000000.
std::uint32_t read_start_tick(const fs::path& dir)
{
    std::ifstream in(dir / "options");
    std::string option;
    unsigned long long tick = 1000000;
    if (in >> option >> tick && option == "--start-tick") return static_cast<std::uint32_t>(tick);
    // Returned as a number and not from `tick`, because a failed conversion sets `tick` to 0.
    return 1000000;
}

// Exit status 0 means every check held, 1 that one failed, 2 that the scenario could not be read.
// The folder is kept, but its `game` subfolder is emptied and filled again.
int replay(const fs::path& dir)
{
    CheckedReplay outcome;
    std::string error;
    if (!run_checked(dir, read_start_tick(dir), &outcome, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    if (!outcome.ok) {
        std::printf("FAILED at %llu ms: %s\n", static_cast<unsigned long long>(outcome.failed_ms),
                    outcome.problem.c_str());
        return 1;
    }
    std::printf("ok: %llu passes, every check held\n", static_cast<unsigned long long>(outcome.passes));
    return 0;
}

// Runs rounds until the asked virtual time is covered, stopping at the first failure. It returns
// the same statuses as replay(): 0, 1 or 2.
int soak(double hours, std::uint64_t seed, const fs::path& out)
{
    // Cut to whole milliseconds, so an HOURS smaller than one millisecond gives 0 and no round is
    // run.
    const std::uint64_t total_ms = static_cast<std::uint64_t>(hours * static_cast<double>(kHourMs));
    const auto began = std::chrono::steady_clock::now();
    std::uint64_t done_ms = 0;
    for (int round = 1; done_ms < total_ms; ++round) {
        // Each round has its own generator, so it does not depend on how much the rounds before it
        // drew. The factor keeps neighbouring seeds apart: seed 1 starts round 1 at 1000004 and
        // seed 2 at 2000007. Settings, start tick and scenario draw from it in that order, so a
        // change in one shifts those after it.
        Rng rng{seed * 1000003u + static_cast<std::uint64_t>(round)};
        // The last round takes what is left: 10 hours run as 4, 4 and 2.
        const std::uint64_t length = total_ms - done_ms < kRoundMs ? total_ms - done_ms : kRoundMs;
        const fs::path dir = out / ("seed-" + std::to_string(seed) + "-round-" + std::to_string(round));
        fs::remove_all(dir);
        fs::create_directories(dir);
        write_sources(dir);
        std::ofstream(dir / "settings.ini") << random_ini(rng);
        // Three rounds in ten start close enough below the 32-bit limit for the tick count to wrap
        // during the round, or at most about 2 seconds after it. A tick drawn from the whole range
        // would wrap within four hours only about once in 300 rounds.
        const std::uint32_t start_tick = rng.percent(30)
                                             ? static_cast<std::uint32_t>(0xFFFFFFFFu - rng.below(length + 2000))
                                             : static_cast<std::uint32_t>(rng.next());
        // --start-tick has to come first, since read_start_tick looks only there.
        std::ofstream(dir / "options") << "--start-tick " << start_tick << " --game-dir " << (dir / "game").string()
                                       << "\n";
        // A short remainder is stretched to 2 seconds of scenario, while `done_ms` below still
        // grows by the unstretched length.
        const std::vector<Line> lines = random_scenario(rng, length < 2000 ? 2000 : length);
        // The limit is the time of the scenario's own end, so nothing is cut yet.
        write_scenario(dir / "scenario.txt", lines, lines.back().time);
        std::printf("round %d: %s/scenario.txt, %.2f virtual hours\n", round, dir.c_str(),
                    static_cast<double>(lines.back().time) / kHourMs);
        // Flushed before the long replay, so a crash in it still leaves the scenario's path on the
        // screen.
        std::fflush(stdout);

        CheckedReplay outcome;
        std::string error;
        // The scenario was generated just above, so a parse error points at the generator and not
        // at the program under test.
        if (!run_checked(dir, start_tick, &outcome, &error)) {
            std::fprintf(stderr, "soundtether-soak: the generated scenario does not read: %s\n", error.c_str());
            return 2;
        }
        if (!outcome.ok) {
            // Only the event list is cut; settings, sounds and start tick stay as they ran. The
            // shorter scenario is not run again here.
            write_scenario(dir / "scenario.txt", lines, outcome.failed_ms);
            std::printf(
                "FAILED at %llu ms: %s\n"
                "  replay: rm -rf %s/game && mkdir %s/game && soundtether-sim run --trace $(cat %s/options) "
                "%s/scenario.txt\n"
                "  check:  soundtether-soak --replay %s\n",
                static_cast<unsigned long long>(outcome.failed_ms), outcome.problem.c_str(), dir.c_str(), dir.c_str(),
                dir.c_str(), dir.c_str(), dir.c_str());
            // Leaves before the removal below, so the failing folder is kept whether or not
            // SOAK_KEEP is set.
            return 1;
        }
        done_ms += length;
        // Measured from the start of the whole soak, like `done_ms`, so the printed speed is an
        // average over all rounds so far.
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        std::printf("  ok: %llu passes; %.2f virtual hours in %.1f s (%.1f virtual hours a minute)\n",
                    static_cast<unsigned long long>(outcome.passes), static_cast<double>(done_ms) / kHourMs, wall,
                    static_cast<double>(done_ms) / kHourMs / wall * 60.0);
        if (!std::getenv("SOAK_KEEP")) fs::remove_all(dir);  // a passing round leaves nothing behind
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::string(argv[1]) == "--replay") return replay(argv[2]);
    if (argc != 4) {
        std::fprintf(stderr, "usage: soundtether-soak HOURS SEED OUTDIR\n       soundtether-soak --replay DIR\n");
        return 2;
    }
    char* end = nullptr;
    const double hours = std::strtod(argv[1], &end);
    // Text after the number, as in "4h", is refused. The test is written as !(hours > 0) so that a
    // NaN, for which every comparison is false, is refused too.
    if (*end != '\0' || !(hours > 0)) {
        std::fprintf(stderr, "soundtether-soak: HOURS is a positive number\n");
        return 2;
    }
    // Base 10 only: "0x10" stops at the x and is refused below.
    const unsigned long long seed = std::strtoull(argv[2], &end, 10);
    if (*end != '\0') {
        std::fprintf(stderr, "soundtether-soak: SEED is a whole number\n");
        return 2;
    }
    return soak(hours, seed, argv[3]);
}
