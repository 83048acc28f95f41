/*
 * Builds a throwaway game folder under /tmp: sox and lame make a small set of source sounds in
 * "raw", each stage's cue files are then linked to them under the code folder, and a settings file
 * and scenario.txt are written beside them. The steps run in that order because links need
 * finished sources. A failure of mkdtemp, sox or lame comes back in the mission's error with ready
 * still false.
 */
#include "bench/sim/bench_mission.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

bool run(const std::string& command)
{
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// Falls back to a copy when the link is refused, for instance because the target name exists.
void link_or_copy(const fs::path& from, const fs::path& to)
{
    std::error_code ec;
    fs::create_hard_link(from, to, ec);
    if (ec) fs::copy_file(from, to, fs::copy_options::overwrite_existing);
}

// The folders made, removed when the program ends.
std::vector<fs::path> made;

void remove_made()
{
    // The error code keeps remove_all from throwing, as an exception leaving an exit handler would
    // end the program abruptly.
    std::error_code ec;
    for (const fs::path& root : made) fs::remove_all(root, ec);
}

}  // namespace

BenchMission make_bench_mission(std::uint64_t end_ms)
{
    // One hour gives 3599000 / 30000 + 1 = 120 stages, the last starting at 3571000 ms, before the
    // end.
    const int stages = static_cast<int>((end_ms - 1000) / 30000) + 1;
    BenchMission m;
    // A writable array, since mkdtemp replaces the X's in place.
    char pattern[] = "/tmp/soundtether-bench-XXXXXX";
    if (!::mkdtemp(pattern)) {
        m.error = "cannot make a temporary folder";
        return m;
    }
    m.root = pattern;
    // Tested before the push, so the handler is registered once however many missions are made.
    if (made.empty()) std::atexit(remove_made);
    made.push_back(m.root);
    const fs::path raw = m.root / "raw";
    const fs::path cues = m.root / "userfiles" / "SD" / "BENCH";
    fs::create_directories(raw);
    fs::create_directories(cues);
    auto at = [&](const std::string& name) { return "'" + (raw / name).string() + "'"; };

    bool ok = true;
    // Music: three 40-second loops of a two-note interval, one note on each
    // side, 44100 Hz stereo, 128 kbit/s MP3.
    const char* notes[] = {"sine 220 sine 330", "sine 196 sine 294", "sine 175 sine 262"};
    for (int i = 0; i < 3 && ok; ++i)
        ok = run("sox -q -n -r 44100 -c 2 -b 16 " + at("m.wav") + " synth 40 " + notes[i] +
                 " tremolo 0.5 40 gain -n -6") &&
             run("lame --quiet -b 128 " + at("m.wav") + " " + at("music" + std::to_string(i) + ".mp3"));
    // Ambience, voices, an effect.
    ok = ok && run("sox -q -n -r 48000 -c 2 -b 16 " + at("amb0.wav") + " synth 12 brownnoise lowpass 600 gain -n -12");
    ok = ok && run("sox -q -n -r 22050 -c 1 -b 16 " + at("amb1.wav") + " synth 9 pinknoise highpass 1500 gain -n -18");
    for (int i = 0; i < 4 && ok; ++i)
        ok = run("sox -q -n -r 22050 -c 1 -b 16 " + at("voice" + std::to_string(i) + ".wav") + " synth " +
                 std::to_string(3 + i) + " sine " + std::to_string(200 + 40 * i) + ":" + std::to_string(500 + 60 * i) +
                 " tremolo 5 60 gain -n -6");
    // Encodes voice0.wav, so it must follow the loop above.
    ok = ok && run("lame --quiet -b 48 --add-id3v2 " + at("voice0.wav") + " " + at("voice.mp3"));
    ok = ok && run("sox -q -n -r 44100 -c 1 -b 16 " + at("sfx.wav") + " synth 0.5 square 110 gain -n -10");
    if (!ok) {
        m.error = "sox or lame failed (scripts/install-deps.sh host installs them)";
        return m;
    }

    for (int n = 1; n <= stages; ++n) {
        const std::string s = std::to_string(n);
        if (n % 5 == 0) link_or_copy(raw / "voice.mp3", cues / (s + "_voice.mp3"));
        else link_or_copy(raw / ("voice" + std::to_string(n % 4) + ".wav"), cues / (s + "_voice.wav"));
        // Stages 1, 7, 13 and 19 get music 0, 1, 2 and 0.
        if (n % 6 == 1) link_or_copy(raw / ("music" + std::to_string(n / 6 % 3) + ".mp3"), cues / (s + "_loop.mp3"));
        if (n % 10 == 1)
            link_or_copy(raw / ("amb" + std::to_string(n / 10 % 2) + ".wav"), cues / (s + "_amb_loop.wav"));
        if (n % 3 == 0) link_or_copy(raw / "sfx.wav", cues / (s + "_sfx.wav"));
    }
    std::ofstream(m.root / "KAVRI_SoundTether.ini")
        << "[Audio]\nCode=AUTO\nPollMs=50\n[Transitions]\nEnableFades=1\n[Playback]\nPreventMusicCrossfadeEcho=0\n";
    std::ofstream scenario(m.root / "scenario.txt");
    scenario << "0 code SD/BENCH\n1000 mission 1\n";
    // Objectives count from 0 and cue files from 1: objective 0 plays stage 1.
    for (int k = 0; k < stages; ++k) scenario << 1000 + 30000 * k << " objective " << k << "\n";
    scenario << end_ms << " end\n";
    m.ready = true;
    return m;
}
