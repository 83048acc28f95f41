#include "tools/sim/play_through.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "runtime/settings.h"
#include "tools/sim/sim_run.h"

namespace {

// How long the stage's one-shot cues keep it busy: the longest one, or the
// narration cues one after another when they queue.
std::uint64_t busy_ms(const StageSummary& stage)
{
    double longest = 0, narration = 0;
    for (const StageCue& c : stage.cues) {
        if (c.marker || !c.acts || c.kind == "music loop" || c.kind == "ambience loop") continue;
        const bool queued = settings.QueueNarration && (c.cue == "_voice" || (c.cue.empty() && settings.PlainNumbersAsOneShots));
        if (queued) narration += c.seconds;
        longest = std::max(longest, c.seconds);
    }
    return static_cast<std::uint64_t>(std::max(longest, narration) * 1000.0 + 0.5);
}

std::string file_names(const StageSummary& stage)
{
    std::string names;
    for (const StageCue& c : stage.cues) {
        const std::size_t slash = c.path.rfind('/');
        names += (names.empty() ? "" : ", ") + c.path.substr(slash == std::string::npos ? 0 : slash + 1);
        if (!c.acts) names += " (never acts)";
    }
    return names;
}

}  // namespace

std::string play_through_scenario(const FolderCheck& check, std::string* plan, std::string* why)
{
    // How the tracker will turn objectives into stages: a per-mission offset,
    // the configured one, or (aligning on the first objective) the one that
    // objective 0 gives, 1.
    const std::int32_t mission_offset = lookup_mission_offset(check.code.c_str());
    std::int32_t offset = 1;
    bool start_at_zero = false;
    std::string rule;
    if (mission_offset >= 0 && mission_offset <= 5) {
        offset = mission_offset;
        rule = "the INI's [MissionOffsets] " + check.code + "=" + std::to_string(offset) + ": stage = objective + " +
               std::to_string(offset);
    } else if (!settings.AutoAlignFirstObjective) {
        offset = settings.ObjectiveOffset;
        rule = "AutoAlignFirstObjective=0 and ObjectiveOffset=" + std::to_string(offset) +
               ": stage = objective + " + std::to_string(offset);
    } else {
        start_at_zero = true;
        rule = "the first objective is 0: stage = objective + 1";
    }

    std::string text = "# A play-through of " + check.code + " made by soundtether-sim play-through: every stage\n"
                       "# its sound folder has, in order, each held for its longest one-shot cue\n"
                       "# (at least " + std::to_string(kPlayThroughMinHoldMs / 1000) + " s).\n"
                       "# How objectives become stages: " + rule + ".\n"
                       "0      code SD/" + check.code + "\n"
                       "1000   mission 1\n";
    // The first stage comes once the code has settled and a pass has seen it.
    std::uint64_t t = 1000;
    const std::uint64_t settle = static_cast<std::uint64_t>(settings.CodeSettlingMs + settings.PollMs);
    int visited = 0;
    bool first = true;
    for (const StageSummary& stage : check.stages) {
        if (stage.stage < offset) {
            text += "# stage " + std::to_string(stage.stage) + " is below the offset: no objective reaches it\n";
            continue;
        }
        const std::int64_t objective = stage.stage - offset;
        if (first && start_at_zero && objective != 0) {
            text += std::to_string(t) + "   objective 0   # stage 1 (no file) sets the numbering\n";
            t += settle + 1000;
        }
        const std::uint64_t hold =
            std::max<std::uint64_t>(kPlayThroughMinHoldMs, (busy_ms(stage) + 500 + 99) / 100 * 100) +
            (first ? settle : 0);
        text += "\n# stage " + std::to_string(stage.stage) + ": " + file_names(stage) + "\n";
        char when[32];
        std::snprintf(when, sizeof when, "%.1f s", static_cast<double>(t) / 1000.0);
        *plan += "  stage " + std::to_string(stage.stage) + " at " + when + ": " + file_names(stage) + "\n";
        text += std::to_string(t) + std::string(t < 10000 ? "   " : t < 100000 ? "  " : " ") + "objective " +
                std::to_string(objective) + "\n";
        t += hold;
        first = false;
        ++visited;
    }
    if (visited == 0) {
        *why = "the folder has no stage whose cues the plugin finds";
        return std::string();
    }
    const std::uint64_t grace = static_cast<std::uint64_t>(settings.MissionEndGraceMs);
    text += "\n# The mission ends; its sound plays on for MissionEndGraceMs.\n";
    text += std::to_string(t) + "  mission 0\n";
    text += std::to_string(t + grace + 1000) + "  end\n";
    char when[64];
    std::snprintf(when, sizeof when, "%.1f s, the run at %.1f s", static_cast<double>(t) / 1000.0,
                  static_cast<double>(t + grace + 1000) / 1000.0);
    *plan += std::string("  the mission ends at ") + when + "\n";
    return text;
}

int play_through(const PlayThroughOptions& options, std::string* error)
{
    FolderCheck check;
    if (!check_folder(options.game_dir, options.code, &check, error)) return 2;
    std::string plan;
    const std::string scenario = play_through_scenario(check, &plan, error);
    if (scenario.empty()) return 1;

    std::string path = options.scenario_out;
    if (path.empty()) {
        char pattern[] = "/tmp/soundtether-play-through-XXXXXX";
        const int fd = ::mkstemp(pattern);
        if (fd < 0) {
            *error = "cannot make a temporary file for the scenario";
            return 2;
        }
        ::close(fd);
        path = pattern;
    }
    std::FILE* out = std::fopen(path.c_str(), "wb");
    const bool written = out && std::fwrite(scenario.data(), 1, scenario.size(), out) == scenario.size();
    if (out && std::fclose(out) != 0) out = nullptr;
    if (!written || !out) {
        *error = "--scenario-out: cannot write '" + path + "'";
        return 2;
    }

    // The plan goes to standard error: standard output is the trace's.
    std::fprintf(stderr, "soundtether-sim play-through of %s%s%s:\n%s", options.code.c_str(),
                 options.scenario_out.empty() ? "" : ", scenario in ", options.scenario_out.c_str(), plan.c_str());

    SimRunOptions run;
    run.scenario_path = path;
    run.game_dir = options.game_dir;
    run.trace_to_stdout = options.trace_to_stdout;
    run.mix_path = options.mix_path;
    run.timeline_path = options.timeline_path;
    run.show_progress = options.show_progress;
    run.title = "play-through of " + options.code;
    const int status = sim_run(run, error);
    if (options.scenario_out.empty()) std::remove(path.c_str());
    return status;
}
