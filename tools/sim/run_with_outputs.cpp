#include "tools/sim/run_with_outputs.h"

#include <cstdio>
#include <vector>

#include "platform/sim/sim_host.h"
#include "platform/sim/sim_world.h"
#include "tools/check/folder_check.h"
#include "tools/render/mixdown.h"
#include "tools/render/report.h"
#include "tools/render/report_audio.h"
#include "tools/render/sample_store.h"
#include "tools/render/timeline_svg.h"

namespace {

// Creates (or empties) an output file now, so that a path that cannot be
// written is a usage error before anything runs.
bool can_create(const std::string& path, const char* option, std::string* error)
{
    std::FILE* out = sim_host_open_file(path, "wb");
    if (out && std::fclose(out) == 0) return true;
    *error = std::string(option) + ": cannot write '" + path + "'";
    return false;
}

// The folder a report shows: the one of the scenario's first mission code,
// checked before the replay (a check runs in a simulated world of its own).
bool check_for_report(const std::string& game_dir, const std::vector<SimEvent>& events, FolderCheck* check,
                      std::string* note)
{
    for (const SimEvent& e : events) {
        if (e.kind != SimEventKind::code) continue;
        std::string code;
        if (!parse_mission_code(e.text, &code)) continue;
        std::string error;
        if (check_folder(game_dir, code, check, &error)) return true;
        *note = "The sound folder of " + code + " could not be checked: " + error;
        return false;
    }
    *note = "The scenario gives no mission code, so no sound folder was checked.";
    return false;
}

// A temporary file for the mix a report needs when --mix names none.
std::string temporary_mix()
{
    std::string path;
    return sim_host_make_temporary_file("soundtether-report-mix", &path) ? path : std::string();
}

// Every output made writable before anything runs: a usage error is found
// before the replay, never after it.
bool prepare_outputs(const SimRunOptions& options, const RunOutputs& outputs, std::uint64_t end_ms, std::string* error)
{
    if (!outputs.mix_path.empty()) {
        if (end_ms > mixdown_max_ms()) {
            *error = "--mix: the run lasts longer than one WAV file can hold (" +
                     std::to_string(mixdown_max_ms() / 1000) + " s)";
            return false;
        }
        if (!can_create(outputs.mix_path, "--mix", error)) return false;
    }
    if (!outputs.timeline_path.empty() && !can_create(outputs.timeline_path, "--timeline", error)) return false;
    if (!options.log_path.empty()) {
        // Appended to, as the plugin appends to its own log.
        std::FILE* log = sim_host_open_file(options.log_path, "ab");
        if (!log || std::fclose(log) != 0) {
            *error = "--log: cannot write '" + options.log_path + "'";
            return false;
        }
    }
    return outputs.report_path.empty() || can_create(outputs.report_path, "--report", error);
}

// What a report shows beside the replay: the check of the scenario's folder
// and a mix (a temporary one when --mix names none).
void prepare_report(const RunOutputs& outputs, const SimRunPlan& plan, ReportInput* page, FolderCheck* own_check,
                    std::string* mix_path)
{
    page->check = outputs.check;
    if (!page->check && check_for_report(plan.game_dir, plan.events, own_check, &page->check_note))
        page->check = own_check;
    if (mix_path->empty() && plan.end_ms <= mixdown_max_ms()) *mix_path = temporary_mix();
    if (mix_path->empty())
        page->mix_note = plan.end_ms > mixdown_max_ms() ? "The run is too long for one mix."
                                                        : "No temporary file for the mix.";
}

// The replay, with the samples waveOut plays moved into `samples` between
// passes when they are kept.
void replay_keeping(const SimRunOptions& options, SimRunPlan* plan, SampleStore* samples)
{
    SimReplay replay;
    start_replay(options, plan, &replay);
    while (replay_pass(&replay))
        if (options.keep_samples) sample_store_take(samples);
    finish_replay(&replay);
    if (options.keep_samples) sample_store_take(samples);
}

// The mix, the timeline and the report of the run just replayed. 0 when
// all were written, else 1.
int write_outputs(const SimRunOptions& options, const RunOutputs& outputs, const std::string& mix_path,
                  const SampleStore& samples, std::uint64_t end_ms, ReportInput* page, std::string* error)
{
    const bool report = !outputs.report_path.empty();
    bool written = true;
    if (!mix_path.empty()) {
        MixdownResult mix;
        written = write_mixdown(mix_path, "--mix", end_ms, sim.trace, samples, options.show_progress, &mix, error);
        for (const std::string& note : mix.notes) std::fprintf(stderr, "soundtether-sim: --mix: %s\n", note.c_str());
        if (written && report && !encode_mix_mp3(mix_path, &page->mix_mp3, &page->mix_note))
            page->mix_note = "The mix could not be encoded: " + page->mix_note;
        if (outputs.mix_path.empty()) sim_host_delete_file(mix_path);
        if (!written && !report) return 1;
        if (!written) page->mix_note = "The mix could not be made: " + *error;
    }
    const std::string title = outputs.title.empty() ? options.scenario_path : outputs.title;
    if (!outputs.timeline_path.empty() &&
        !write_timeline(outputs.timeline_path, "--timeline", end_ms, sim.trace, title, error))
        return 1;
    if (report) {
        page->title = title;
        page->end_ms = end_ms;
        page->trace = &sim.trace;
        if (!write_report(outputs.report_path, "--report", *page, error)) return 1;
    }
    return written ? 0 : 1;
}

}  // namespace

int run_with_outputs(const SimRunOptions& options, const RunOutputs& outputs, std::string* error)
{
    SimRunPlan plan;
    if (!plan_sim_run(options, &plan, error)) return 2;
    const std::uint64_t end_ms = plan.end_ms;
    if (!prepare_outputs(options, outputs, end_ms, error)) return 2;

    const bool report = !outputs.report_path.empty();
    ReportInput page;
    FolderCheck own_check;
    std::string mix_path = outputs.mix_path;
    if (report) prepare_report(outputs, plan, &page, &own_check, &mix_path);

    SimRunOptions run = options;
    // The mix and the timeline name waveOut sounds from the log's play lines.
    run.capture_trace = options.capture_trace || !mix_path.empty() || !outputs.timeline_path.empty() || report;
    run.keep_samples = !mix_path.empty();
    SampleStore samples;
    replay_keeping(run, &plan, &samples);
    return write_outputs(run, outputs, mix_path, samples, end_ms, &page, error);
}
