// The scenario reader and the replay: the input is a scenario file in a
// folder that also holds a source WAV and MP3 for its put events. A
// scenario either is refused, with "<file>:<line>: <reason>", or replays to
// its end, after which nothing may be left open or allocated. Replays that
// would last longer than two virtual minutes are only read, so each input
// stays quick.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz_world.h"
#include "platform/sim/sim_world.h"
#include "support/channel_check.h"
#include "tools/replay/scenario.h"
#include "tools/replay/sim_run.h"

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kLongestRunMs = 120000;

// "<path>:<digits>: <reason>"
std::string check_error(const std::string& error, const std::string& path)
{
    if (error.compare(0, path.size() + 1, path + ":") != 0) return "the error does not begin with the file: " + error;
    std::size_t at = path.size() + 1;
    const std::size_t digits = at;
    while (at < error.size() && error[at] >= '0' && error[at] <= '9') ++at;
    if (at == digits || error.compare(at, 2, ": ") != 0 || error.size() <= at + 2)
        return "the error has no line and reason: " + error;
    return "";
}

// The scenario's folder, with its sources, emptied of what a replay left.
std::string fresh_folder()
{
    const fs::path folder = fs::path(fuzz_game_dir()) / "scenario";
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    fs::create_directories(folder / "sounds");
    std::ofstream(folder / "voice.wav", std::ios::binary) << fuzz_wav(800, false);  // 0.1 s of silence
    std::ifstream mp3(ST_MP3_FIXTURE, std::ios::binary);
    std::ofstream(folder / "sounds" / "late.mp3", std::ios::binary) << mp3.rdbuf();
    return folder.string();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string folder = fresh_folder();
    const std::string path = folder + "/scenario.txt";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

    std::vector<SimEvent> events;
    std::string error;
    if (!parse_scenario(path, &events, &error)) {
        fuzz_require(check_error(error, path), "reading the scenario");
        return 0;
    }
    if (events.empty() || events.back().kind != SimEventKind::end) fuzz_require("read without an end last", "reading");
    if (events.back().time_ms > kLongestRunMs) return 0;

    SimRunOptions options;
    options.scenario_path = path;
    const int status = sim_run(options, &error);
    if (status != 0) fuzz_require("a scenario that reads did not run: " + error, "replaying the scenario");
    fuzz_require(check_nothing_left_open(), "after the replay");
    return 0;
}
