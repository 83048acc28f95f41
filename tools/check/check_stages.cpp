// Each stage dispatched as the plugin dispatches it, alone and from
// silence, and what that shows of every file the lookup finds for it; and
// the stages a mission's objectives reach.
#include "tools/check/check_stages.h"

#include <algorithm>
#include <map>
#include <set>

#include "director/director_state.h"
#include "director/narration_queue.h"
#include "director/stage_dispatch.h"
#include "director/upkeep.h"
#include "lookup/cue_identity.h"
#include "lookup/cue_vocabulary.h"
#include "lookup/track_search.h"
#include "platform/sim/sim_world.h"
#include "playback/audio_channel.h"
#include "playback/channel_table.h"
#include "playback/playback_state.h"
#include "runtime/settings.h"
#include "tools/check/check_names.h"
#include "tools/check/stage_loudness.h"
#include "tracking/tracking_state.h"

namespace {

// The real paths that sound (or wait in the narration queue) right now.
std::vector<std::string> sounding()
{
    std::vector<std::string> paths;
    for (int i = 0; i < kChannelCount; ++i)
        if (kChannels[i].role != ChannelRole::preview && AllChannels[i]->active)
            paths.push_back(real_of(AllChannels[i]->path));
    for (std::int32_t i = 0; i < director.narration_queue.count; ++i)
        paths.push_back(real_of(director.narration_queue
                                    .paths[(director.narration_queue.head + static_cast<std::uint32_t>(i)) %
                                           kNarrationQueueSize]));
    return paths;
}

// What the check knows of one stage while it explains it.
struct StageRun {
    std::int32_t stage = 0;
    std::vector<std::size_t> files;         // the stage's files the lookup may find, as indices in check.files
    std::vector<std::string> started;       // the real paths the dispatch started (or queued)
    std::uint16_t present = 0;              // cue_bit of every cue the lookup finds for the stage
    std::string found[kCueVocabularySize];  // the file found for each cue (relative), preferred format first
};

// The stage dispatched alone, from silence: what it started.
std::vector<std::string> dispatch_alone(std::int32_t stage)
{
    stop_all_audio();
    dispatch_stage(stage, "", 0);
    std::vector<std::string> started = sounding();
    stop_all_audio();
    return started;
}

// Why the lookup finds `winner` before `f` for the same name.
std::string why_first(const CheckedFile& winner, const CheckedFile& f)
{
    if (winner.code != f.code) return "the mission's own folder comes before FallbackCode's";
    if (winner.root_order != f.root_order) return "an earlier sound root";
    if (prefix_order(winner.prefix) != prefix_order(f.prefix)) return "a prefixed name comes first";
    if (winner.depth != f.depth) return "nearer the code folder";
    return "listed first";
}

// Marks each file of the stage that the lookup passes over for another of
// the same name. The dispatch has just asked every name of the stage, so the
// lookup cache answers without walking the folders again: a folder of
// thousands of stages costs one walk a stage, as the plugin's own dispatches
// do. True when the lookup finds any of the stage's files itself.
bool mark_shadowed(const std::map<std::string, std::size_t>& by_real, const StageRun& run, FolderCheck* check)
{
    bool any = false;
    for (std::size_t i : run.files) {
        CheckedFile& f = check->files[i];
        const std::string asked = f.cue + (f.marker ? "" : lower_ascii(f.real_path.substr(f.real_path.rfind('.'))));
        char found[kTrackPathCapacity] = "";
        if (!find_track(run.stage, asked.c_str(), tracking.tracker.settled_code, found)) continue;
        const std::string winner = real_of(found);
        if (winner == f.real_path) {
            any = true;
            continue;
        }
        const auto w = by_real.find(winner);
        const std::string reason = w == by_real.end() ? "listed first" : why_first(check->files[w->second], f);
        f.outcome = FileOutcome::shadowed;
        f.problems.push_back("shadowed by " + relative_of(winner) + " (" + reason + ")");
    }
    return any;
}

// What each cue of the stage resolves to, and whether it acts: a sound cue
// when the dispatch started it, a marker when no cue it yields to is found.
StageSummary resolve_cues(const std::map<std::string, std::size_t>& by_real, const FolderCheck& check, StageRun* run)
{
    auto relative_windows = [](const char* windows_path) { return relative_of(real_of(windows_path)); };
    StageSummary summary;
    summary.stage = run->stage;
    for (const CueName& cue : kCueVocabulary) {
        char primary[kTrackPathCapacity] = "";
        char secondary[kTrackPathCapacity] = "";
        const int found = cue.marker ? find_track(run->stage, cue.suffix, tracking.tracker.settled_code, primary)
                                     : find_stage_track(run->stage, cue.suffix, tracking.tracker.settled_code, primary,
                                                        secondary);
        if (!found) continue;
        StageCue sc;
        sc.cue = cue.suffix;
        sc.kind = kind_of(cue);
        sc.marker = cue.marker;
        sc.path = relative_windows(primary);
        if (secondary[0]) sc.alternate = relative_windows(secondary);
        run->present |= cue_bit(cue.kind);
        run->found[static_cast<unsigned>(cue.kind)] = sc.path;
        summary.cues.push_back(sc);
    }
    for (StageCue& sc : summary.cues) {
        const CueName& cue = *find_cue_name(sc.cue.c_str());
        if (cue.marker) sc.acts = (cue.yields_to & run->present) == 0;
        for (const std::string& real : run->started)
            if (!cue.marker &&
                (relative_of(real) == sc.path || (!sc.alternate.empty() && relative_of(real) == sc.alternate)))
                sc.acts = true;
        const auto primary = by_real.find(sim.game_dir + "/" + sc.path);
        if (primary != by_real.end()) {
            sc.route = check.files[primary->second].route;
            sc.seconds = check.files[primary->second].seconds;
        }
    }
    return summary;
}

// The cue found at the stage that keeps `cue` from acting: _stopall first,
// then the other markers, then the sound cues, in the vocabulary's order.
const CueName* yielded_to(const CueName& cue, const StageRun& run)
{
    const std::uint16_t blocking = cue.yields_to & run.present;
    for (bool markers : {true, false})
        for (const CueName& other : kCueVocabulary)
            if (other.marker == markers && (blocking & cue_bit(other.kind))) return &other;
    return nullptr;
}

// The channel a cue sounds on under the loaded settings: a plain number is
// narration, or music with PlainNumbersAsOneShots=0.
std::uint8_t channel_of(const CueName& cue)
{
    if (cue.kind == CueKind::plain_number && !settings.PlainNumbersAsOneShots) return kCueChannelMusic;
    return cue.channel;
}

// A marker found at the stage that the dispatch acts on after starting
// `cue`, silencing its channel at once; null when none.
const CueName* cut_by(const CueName& cue, const StageRun& run)
{
    for (const CueName& marker : kCueVocabulary)
        if ((cue.cut_by & run.present & cue_bit(marker.kind)) && (marker.stops & channel_of(cue))) return &marker;
    return nullptr;
}

// Why a sound file that the lookup finds does not start, as its outcome and
// the reason; an empty reason when one has been given already.
std::string why_silent(const CheckedFile& f, const CueName& cue, const StageCue& sc, const StageRun& run,
                       FileOutcome* outcome)
{
    *outcome = FileOutcome::yields;
    if (const CueName* winner = yielded_to(cue, run)) {
        const std::string& path = run.found[static_cast<unsigned>(winner->kind)];
        if (winner->kind == CueKind::stop_all) return path + " stops everything at this stage";
        return path + (winner->marker ? " comes first" : " plays instead");
    }
    if (const CueName* marker = cut_by(cue, run))
        return "started and stopped at once by " + run.found[static_cast<unsigned>(marker->kind)];
    if (sc.path != f.path) {
        *outcome = FileOutcome::second_format;
        return "the other format, " + sc.path + ", comes first (PreferWav=" + std::to_string(settings.PreferWav) +
               "); this one plays only if that one fails to start";
    }
    *outcome = f.route == FileRoute::none ? FileOutcome::unplayable : FileOutcome::fails;
    return f.route == FileRoute::none ? "" : "it does not start (the plugin's log says why)";
}

// Every file of the stage that the lookup finds: does it start (or act),
// and if not, why not.
void explain_files(const StageSummary& summary, const StageRun& run, FolderCheck* check)
{
    for (std::size_t i : run.files) {
        CheckedFile& f = check->files[i];
        if (f.outcome == FileOutcome::shadowed) continue;
        const StageCue* sc = nullptr;
        for (const StageCue& c : summary.cues)
            if (c.cue == f.cue) sc = &c;
        if (!sc) continue;
        const CueName& cue = *find_cue_name(f.cue.c_str());
        if (f.marker) {
            f.outcome = sc->acts ? FileOutcome::plays : FileOutcome::yields;
            const CueName* winner = sc->acts ? nullptr : yielded_to(cue, run);
            if (winner)
                f.problems.push_back("never acts: " + run.found[static_cast<unsigned>(winner->kind)] +
                                     (winner->kind == CueKind::stop_all ? " stops everything first" : " comes first"));
            continue;
        }
        const bool started = std::find(run.started.begin(), run.started.end(), f.real_path) != run.started.end();
        if (started) {
            f.outcome = FileOutcome::plays;
            if (sc->path != f.path) f.problems.push_back("plays in place of " + sc->path + ", which cannot start");
            continue;
        }
        const std::string why = why_silent(f, cue, *sc, run, &f.outcome);
        if (!why.empty()) f.problems.push_back("never starts: " + why);
    }
}

// The files the lookup may find, by stage.
std::map<std::int64_t, std::vector<std::size_t>> files_by_stage(const FolderCheck& check)
{
    std::map<std::int64_t, std::vector<std::size_t>> by_stage;
    for (std::size_t i = 0; i < check.files.size(); ++i) {
        const CheckedFile& f = check.files[i];
        if (f.named && f.stage >= 1 && f.counted && f.depth <= kTrackSearchDepth) by_stage[f.stage].push_back(i);
    }
    return by_stage;
}

}  // namespace

// Each stage as the plugin dispatches it, alone, from silence; a music loop
// sounds on into the stages that start no music of their own.
void dispatch_stages(const CheckOptions& options, FolderCheck* check)
{
    std::map<std::string, std::size_t> by_real;
    for (std::size_t i = 0; i < check->files.size(); ++i) by_real[check->files[i].real_path] = i;
    std::size_t carried_music = kNoCarriedMusic;
    for (const auto& [stage_number, indices] : files_by_stage(*check)) {
        StageRun run;
        run.stage = static_cast<std::int32_t>(stage_number);
        run.files = indices;
        run.started = dispatch_alone(run.stage);
        if (!mark_shadowed(by_real, run, check)) continue;
        StageSummary summary = resolve_cues(by_real, *check, &run);
        explain_files(summary, run, check);
        balance_stage(*check, by_real, run.started, &carried_music, options, &summary);
        clip_stage(*check, by_real, run.started, &summary);
        check->stages.push_back(std::move(summary));
    }
}

std::int64_t first_stage_of_mission(const std::string& code, std::string* rule)
{
    const std::int32_t fixed = lookup_mission_offset(code.c_str());
    if (fixed >= 0 && fixed <= 5) {
        *rule = "MissionOffsets " + code + "=" + std::to_string(fixed);
        return fixed;
    }
    if (!settings.AutoAlignFirstObjective) {
        *rule = "ObjectiveOffset=" + std::to_string(settings.ObjectiveOffset) + ", automatic alignment off";
        return settings.ObjectiveOffset;
    }
    *rule = "the automatic alignment";
    return 1;
}

// Flags the stages and files no objective reaches, and the objectives at
// which nothing starts.
void place_in_mission(int objectives, FolderCheck* check)
{
    check->objectives = objectives;
    check->first_stage = first_stage_of_mission(check->code, &check->offset_rule);
    const std::int64_t last = check->first_stage + objectives - 1;
    const std::string reach = std::to_string(objectives) +
                              (objectives == 1 ? " objective reaches stage " : " objectives reach stages ") +
                              std::to_string(check->first_stage) + (objectives == 1 ? "" : "-" + std::to_string(last));
    for (CheckedFile& f : check->files) {
        if (f.stage < 1 || (f.stage >= check->first_stage && f.stage <= last)) continue;
        f.problems.push_back("stage " + std::to_string(f.stage) + " is beyond the mission: its " + reach);
        if (f.outcome == FileOutcome::plays) f.outcome = FileOutcome::beyond_mission;
    }
    for (StageSummary& s : check->stages) s.beyond_mission = s.stage < check->first_stage || s.stage > last;
    std::set<std::int64_t> sounding_stages;
    for (const StageSummary& s : check->stages)
        for (const StageCue& c : s.cues)
            if (c.acts) sounding_stages.insert(s.stage);
    for (std::int64_t stage = check->first_stage; stage <= last; ++stage)
        if (!sounding_stages.count(stage)) check->silent_objectives.push_back(stage);
}
