/*
 * Drives the audio code against a simulated platform: a test puts cue files in one mission's
 * folder, lets simulated time run in passes, then takes the log lines and sound commands new since
 * the last take. log_seen_ and commands_seen_ hold those two reading positions, and SetUp sets
 * them back to 0.
 */
#include "director_fixture.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "director/upkeep.h"
#include "platform/platform.h"
#include "platform/sim/sim_multimedia.h"
#include "platform/sim/sim_world.h"
#include "runtime/process_paths.h"
#include "runtime/settings.h"
#include "runtime/text.h"
#include "support/wav_writer.h"

namespace {

// Must name the same folder as cue_path, and its last part must match the code that SetUp puts in
// settings.Code.
const std::string kCodeFolder = "userfiles/SD/AB12x/";

// A fixture that cannot be opened gives an empty string, not an error.
std::string fixture_bytes(const std::string& name)
{
    std::ifstream in(std::filesystem::path(ST_SOURCE_DIR) / "tests" / "fixtures" / name, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

}  // namespace

void DirectorTest::SetUp()
{
    SimTest::SetUp();
    build_process_paths();
    copy_text(settings.Code, sizeof settings.Code, "AB12x");
    log_seen_ = 0;
    commands_seen_ = 0;
}

void DirectorTest::TearDown()
{
    stop_all_audio();
    expect_nothing_left_open();
    SimTest::TearDown();
}

// At 8000 one-byte samples a second, each millisecond takes 8 bytes: 500 ms is 4000 bytes of 0x80,
// the silent level of 8-bit PCM.
std::string DirectorTest::put_wav(const std::string& name, std::uint32_t ms)
{
    write_file(kCodeFolder + name, pcm_wav(1, 1, 8000, 8, std::string(ms * 8, '\x80')));
    return cue_path(name);
}

std::string DirectorTest::put_mp3(const std::string& name)
{
    write_file(kCodeFolder + name, fixture_bytes("tone_mono_8k.mp3"));
    return cue_path(name);
}

std::string DirectorTest::put_marker(const std::string& name)
{
    write_file(kCodeFolder + name, "");
    return cue_path(name);
}

std::string DirectorTest::cue_path(const std::string& name)
{
    return "C:\\Games\\GTA San Andreas\\userfiles\\SD\\AB12x\\" + name;
}

void DirectorTest::pass()
{
    audio_upkeep();
    os_sleep(static_cast<std::uint32_t>(settings.PollMs));
}

// Runs whole passes, so it may end late: with PollMs 50 and only the sleep moving the time, 120 ms
// takes three passes and ends at 150.
void DirectorTest::run_for(std::uint32_t ms)
{
    const std::uint64_t until = sim.now_ms + ms;
    while (sim.now_ms < until) pass();
}

void DirectorTest::fail(SimFault kind, const std::string& pattern)
{
    sim_fail(kind, pattern);
}

std::vector<std::string> DirectorTest::take_log()
{
    std::vector<std::string> lines;
    std::istringstream in(log_text());
    std::size_t index = 0;
    for (std::string line; std::getline(in, line); ++index)
        if (index >= log_seen_) lines.push_back(line);
    log_seen_ = index;
    return lines;
}

// Commands without the prefix are passed over for good, so a later call with another prefix does
// not find them. An empty prefix takes every new command.
std::vector<SentCommand> DirectorTest::take_commands(const std::string& prefix)
{
    std::vector<SentCommand> out;
    for (; commands_seen_ < sim.sound.commands.size(); ++commands_seen_) {
        const SimMciRecord& record = sim.sound.commands[commands_seen_];
        const std::string& text = sim_mci_command(record);
        if (text.compare(0, prefix.size(), prefix) == 0) out.push_back({record.time_ms, text, record.result});
    }
    return out;
}

std::vector<std::string> texts(const std::vector<SentCommand>& commands)
{
    std::vector<std::string> out;
    for (const SentCommand& command : commands) out.push_back(command.text);
    return out;
}
