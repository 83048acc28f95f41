/*
 * Turns a checked sound folder into scenario text and replays it. play_through checks the folder,
 * has play_through_scenario build the text and the plan, saves the text to a file and hands its
 * path to run_with_outputs. The text follows one running clock: a visited stage puts its event at
 * the current time and moves the clock on by its hold, so times never decrease, as parse_scenario
 * demands. How objectives map to stages is fixed once, by numbering_for, before the first stage is
 * written. The global settings steer numbering and times, so they must stay as they were for the
 * check until the text is finished.
 */
#include "tools/sim/play_through.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "lookup/cue_vocabulary.h"
#include "platform/sim/sim_host.h"
#include "runtime/settings.h"
#include "tools/sim/run_with_outputs.h"

namespace {

// A name the vocabulary does not know, for which the lookup gives null, counts as a one-shot.
bool is_loop(const StageCue& c)
{
    const CueName* name = find_cue_name(c.cue.c_str());
    return name && (name->kind == CueKind::music_loop || name->kind == CueKind::ambience_loop);
}

// How long the stage's cues need to be heard: its longest one-shot (the
// narration cues one after another when they queue) or one pass of its
// longest loop.
std::uint64_t needed_ms(const StageSummary& stage)
{
    double longest = 0, narration = 0;
    for (const StageCue& c : stage.cues) {
        // Markers and cues that never act must not lengthen the hold.
        if (c.marker || !c.acts) continue;
        const bool queued = !is_loop(c) && settings.QueueNarration &&
                            (c.cue == "_voice" || (c.cue.empty() && settings.PlainNumbersAsOneShots));
        if (queued) narration += c.seconds;
        longest = std::max(longest, c.seconds);
    }
    // The added 0.5 rounds to the nearest millisecond. Queued cues of 6 s and 5 s beside an 8 s
    // one-shot give max(8, 11) = 11 s, so 11000.
    return static_cast<std::uint64_t>(std::max(longest, narration) * 1000.0 + 0.5);
}

std::string file_names(const StageSummary& stage)
{
    std::string names;
    for (const StageCue& c : stage.cues) {
        // Without a slash rfind gives npos and the whole path is kept.
        const std::size_t slash = c.path.rfind('/');
        names += (names.empty() ? "" : ", ") + c.path.substr(slash == std::string::npos ? 0 : slash + 1);
        if (!c.acts) names += " (never acts)";
    }
    return names;
}

std::string seconds(std::uint64_t ms)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", static_cast<double>(ms) / 1000.0);
    return text;
}

// A scenario line: the time padded so the events line up.
std::string event_line(std::uint64_t t, const std::string& event)
{
    // The time fills seven columns: 1000 gets three blanks after it. A time of seven digits or
    // more still gets one, since the parser splits words at blanks.
    const std::string time = std::to_string(t);
    return time + std::string(time.size() < 7 ? 7 - time.size() : 1, ' ') + event + "\n";
}

// Both ends of the range are included, and an objectives count of 0 or less sets no limit.
bool chosen(const StageSummary& stage, const PlayThroughChoice& choice)
{
    return stage.stage >= choice.first_stage && stage.stage <= choice.last_stage &&
           (choice.objectives <= 0 || stage.stage <= choice.objectives);
}

// How the tracker will turn objectives into stages.
struct Numbering {
    std::int32_t offset = 1;     // stage = objective + offset
    bool start_at_zero = false;  // the first objective must be 0 to set the numbering
    std::string rule;            // why, for the scenario's heading
};

// A per-mission offset, the configured one, or (aligning on the first
// objective) the one that objective 0 gives, 1. A run that begins past stage
// 2 can begin at its first stage: a first objective above 1 takes the
// configured offset.
Numbering numbering_for(const FolderCheck& check, const StageSummary* first_stage)
{
    // The first rule that applies wins: the mission's own offset, then the fixed one, then the
    // first objective. first_stage is null when no stage was chosen, which ends in the last case.
    Numbering n;
    const std::int32_t mission_offset = lookup_mission_offset(check.code.c_str());
    // A looked-up value outside 0 to 5 is passed over and the general settings decide.
    if (mission_offset >= 0 && mission_offset <= 5) {
        n.offset = mission_offset;
        n.rule = "the INI's [MissionOffsets] " + check.code + "=" + std::to_string(n.offset) +
                 ": stage = objective + " + std::to_string(n.offset);
    } else if (!settings.AutoAlignFirstObjective) {
        n.offset = settings.ObjectiveOffset;
        n.rule = "AutoAlignFirstObjective=0 and ObjectiveOffset=" + std::to_string(n.offset) +
                 ": stage = objective + " + std::to_string(n.offset);
    } else if (first_stage && first_stage->stage - settings.ObjectiveOffset >= 2) {
        // With ObjectiveOffset=1 and stage 3 first, 3 - 1 = 2 lands here and the run opens with
        // objective 2. Stage 2 first gives 1 and falls to the case below.
        n.offset = settings.ObjectiveOffset;
        n.rule = "the first objective is above 1, so ObjectiveOffset=" + std::to_string(n.offset) +
                 " holds: stage = objective + " + std::to_string(n.offset);
    } else {
        // The offset keeps its default of 1, which is what objective 0 gives.
        n.start_at_zero = true;
        n.rule = "the first objective is 0: stage = objective + 1";
    }
    return n;
}

// The scenario's opening: what it is, and the mission it starts.
std::string scenario_heading(const FolderCheck& check, const PlayThroughChoice& choice, const Numbering& numbering)
{
    const std::string held = choice.hold_ms ? "for " + seconds(choice.hold_ms)
                                            : "for its longest one-shot or one pass of its loop (" +
                                                  std::to_string(kPlayThroughMinHoldMs / 1000) + " to " +
                                                  std::to_string(kPlayThroughMaxHoldMs / 1000) + " s)";
    return "# A play-through of " + check.code +
           " made by soundtether-sim play-through: the\n"
           "# stages its sound folder has, in order, each held " +
           held +
           ".\n"
           "# How objectives become stages: " +
           numbering.rule + ".\n" + event_line(0, "code SD/" + check.code) + event_line(1000, "mission 1");
}

// How long a stage is held: as asked, or as its cues need within the
// bounds; the first also waits for the code to settle.
std::uint64_t hold_ms(const StageSummary& stage, const PlayThroughChoice& choice, std::uint64_t settle)
{
    // A hold that was asked for is taken as it is; the minimum and maximum bind only the computed
    // one.
    if (choice.hold_ms) return choice.hold_ms + settle;
    // Leaves at least half a second after the cues and rounds up to a tenth: 6230 ms becomes 6829
    // / 100 * 100 = 6800. The settling time is added after the clamp, so it never eats into the
    // hold.
    return std::clamp<std::uint64_t>((needed_ms(stage) + 500 + 99) / 100 * 100, kPlayThroughMinHoldMs,
                                     kPlayThroughMaxHoldMs) +
           settle;
}

}  // namespace

bool parse_stage_range(const std::string& text, PlayThroughChoice* choice)
{
    const std::size_t dash = text.find('-');
    auto number = [](const std::string& digits, std::int64_t* out) {
        // Nine digits at most, so strtoll cannot overflow. Refusing anything but digits also turns
        // down a sign and a second dash, as in "2-4-6".
        if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos)
            return false;
        *out = std::strtoll(digits.c_str(), nullptr, 10);
        return true;
    };
    std::int64_t first = 0, last = INT64_MAX;
    // Without a dash substr takes the whole text; "-5" leaves nothing before the dash and is
    // refused.
    if (!number(text.substr(0, dash), &first)) return false;
    if (dash == std::string::npos) {
        // "3" means 3 to 3, while "3-" skips the second number and keeps the open end, INT64_MAX.
        last = first;
    } else if (dash + 1 < text.size() && !number(text.substr(dash + 1), &last)) {
        return false;
    }
    if (first > last) return false;
    // Written only once the whole text has passed, so a refused range leaves the choice as it was.
    choice->first_stage = first;
    choice->last_stage = last;
    return true;
}

std::string play_through_scenario(const FolderCheck& check, const PlayThroughChoice& choice, std::string* plan,
                                  std::string* why)
{
    // The numbering depends on where the run begins, so the first chosen stage is looked up ahead
    // of the main loop.
    const StageSummary* first_stage = nullptr;
    for (const StageSummary& stage : check.stages)
        if (!first_stage && chosen(stage, choice)) first_stage = &stage;

    const Numbering numbering = numbering_for(check, first_stage);
    const std::int32_t offset = numbering.offset;
    std::string text = scenario_heading(check, choice, numbering);
    // The first stage comes once the code has settled and a pass has seen it.
    std::uint64_t t = 1000;
    const std::uint64_t settle = static_cast<std::uint64_t>(settings.CodeSettlingMs + settings.PollMs);
    int visited = 0;
    // Stays true until a stage is really visited; stages skipped before that do not use up the
    // settling time.
    bool first = true;
    for (const StageSummary& stage : check.stages) {
        if (!chosen(stage, choice)) {
            // Only stages dropped by the objective limit get a plan line; those outside the range
            // asked for are skipped silently.
            if (choice.objectives > 0 && stage.stage > choice.objectives && stage.stage >= choice.first_stage &&
                stage.stage <= choice.last_stage)
                *plan += "  stage " + std::to_string(stage.stage) + " left out: the mission has " +
                         std::to_string(choice.objectives) + " objectives\n";
            continue;
        }
        // Its objective would be negative: stage 2 with offset 3 gives -1.
        if (stage.stage < offset) {
            text += "# stage " + std::to_string(stage.stage) + " is below the offset: no objective reaches it\n";
            *plan += "  stage " + std::to_string(stage.stage) + " left out: no objective reaches it\n";
            continue;
        }
        const std::int64_t objective = stage.stage - offset;
        // Beginning at stage 2 means objective 1, which alone would not set the numbering, so
        // objective 0 is sent first. With a settle of 600 ms it comes at 1000 and objective 1 at
        // 2600.
        if (first && numbering.start_at_zero && objective != 0) {
            text += event_line(t, "objective 0   # stage 1 sets the numbering");
            *plan += "  stage 1 at " + seconds(t) + ": sets the numbering (objective 0)\n";
            t += settle + 1000;
        }
        const std::uint64_t hold = hold_ms(stage, choice, first ? settle : 0);
        text += "\n# stage " + std::to_string(stage.stage) + ": " + file_names(stage) + "\n";
        *plan += "  stage " + std::to_string(stage.stage) + " at " + seconds(t) + ": " + file_names(stage) + "\n";
        text += event_line(t, "objective " + std::to_string(objective));
        t += hold;
        first = false;
        ++visited;
    }
    // The empty text is the failure signal play_through tests for; left-out lines may already be
    // in the plan by then.
    if (visited == 0) {
        *why = choice.first_stage > 1 || choice.last_stage < INT64_MAX || choice.objectives > 0
                   ? "the folder has no stage in the range asked for"
                   : "the folder has no stage whose cues the plugin finds";
        return std::string();
    }
    const std::uint64_t grace = static_cast<std::uint64_t>(settings.MissionEndGraceMs);
    text += "\n# The mission ends; its sound plays on for MissionEndGraceMs.\n";
    text += event_line(t, "mission 0");
    // The end comes a second after the grace time, so the replay does not cut off sound still
    // playing.
    text += event_line(t + grace + 1000, "end");
    *plan += "  the mission ends at " + seconds(t) + ", the run at " + seconds(t + grace + 1000) + "\n";
    return text;
}

int play_through(const PlayThroughOptions& options, std::string* error)
{
    FolderCheck check;
    if (!check_folder(options.game_dir, options.code, &check, error)) return 2;
    std::string plan;
    const std::string scenario = play_through_scenario(check, options.choice, &plan, error);
    // An empty scenario is the folder's lack of a stage to play, hence 1 and not the 2 of an
    // unusable folder or file.
    if (scenario.empty()) return 1;

    std::string path = options.scenario_out;
    // The runner reads scenarios from a path, so a file is needed even when nobody asked to keep
    // it.
    if (path.empty()) {
        if (!sim_host_make_temporary_file("soundtether-play-through", &path)) {
            *error = "cannot make a temporary file for the scenario";
            return 2;
        }
    }
    std::FILE* out = sim_host_open_file(path, "wb");
    const bool written = out && std::fwrite(scenario.data(), 1, scenario.size(), out) == scenario.size();
    // Buffered bytes may reach the disk only at fclose, so its failure counts as a failed write.
    // The file is closed even after a short write.
    if (out && std::fclose(out) != 0) out = nullptr;
    if (!written || !out) {
        *error = "--scenario-out: cannot write '" + path + "'";
        return 2;
    }

    // The plan is what the command is asked for; a trace follows it.
    std::fprintf(stdout, "soundtether-sim play-through of %s%s%s:\n%s", options.code.c_str(),
                 options.scenario_out.empty() ? "" : ", scenario in ", options.scenario_out.c_str(), plan.c_str());
    // Standard output may be buffered; flushing puts the plan out before the run begins.
    std::fflush(stdout);

    SimRunOptions run;
    run.scenario_path = path;
    run.game_dir = options.game_dir;
    run.trace_to_stdout = options.trace_to_stdout;
    run.show_progress = options.show_progress;
    RunOutputs outputs;
    outputs.mix_path = options.mix_path;
    outputs.timeline_path = options.timeline_path;
    outputs.report_path = options.report_path;
    // Borrowed, not copied: check must outlive run_with_outputs. Passing it spares the report a
    // second check of the folder.
    outputs.check = &check;
    outputs.title = "play-through of " + options.code;
    const int status = run_with_outputs(run, outputs, error);
    // Only the temporary file is deleted, and only after the run that reads it.
    if (options.scenario_out.empty()) sim_host_delete_file(path);
    return status;
}
