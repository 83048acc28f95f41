// Helpers of the cue director's tests: a simulated process whose mission code
// is fixed to AB12x, cue files written into that code folder, main-loop
// passes of the upkeep alone, and short views of the log and of what the
// sim's sound card was told.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/sim/sim_faults.h"
#include "support/sim_fixture.h"

// One MCI command as the sim's sound card recorded it.
struct SentCommand {
    std::uint64_t time_ms;
    std::string text;
    std::uint32_t result;
};

class DirectorTest : public SimTest {
protected:
    void SetUp() override;
    // Stops all audio, then expects nothing left open or allocated.
    void TearDown() override;

    // Writes userfiles/SD/AB12x/<name> and returns the Windows path of it:
    // a WAV of `ms` milliseconds (8000 Hz mono 8-bit), the 0.25 s MP3
    // fixture, or an empty marker file.
    std::string put_wav(const std::string& name, std::uint32_t ms);
    std::string put_mp3(const std::string& name);
    std::string put_marker(const std::string& name);
    // The Windows path a file of the code folder would have (it need not exist).
    static std::string cue_path(const std::string& name);

    // One main-loop pass after the tracking step: the upkeep, then PollMs.
    static void pass();
    // Passes until at least `ms` of virtual time has gone by.
    static void run_for(std::uint32_t ms);

    static void fail(SimFault kind, const std::string& pattern = "");

    // The log lines written since the last call.
    std::vector<std::string> take_log();
    // The MCI commands sent since the last call, optionally only those that
    // begin with `prefix`.
    std::vector<SentCommand> take_commands(const std::string& prefix = "");

private:
    std::size_t log_seen_ = 0;
    std::size_t commands_seen_ = 0;
};

// Command texts only, for comparisons.
std::vector<std::string> texts(const std::vector<SentCommand>& commands);
