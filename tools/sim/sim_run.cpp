#include "tools/sim/sim_run.h"

#include <cstdio>
#include <vector>

#include "platform/platform.h"
#include "platform/sim/sim_countdown.h"
#include "platform/sim/sim_folders.h"
#include "platform/sim/sim_host.h"
#include "platform/sim/sim_multimedia.h"
#include "platform/sim/sim_world.h"
#include "runtime/settings.h"
#include "tools/sim/core_attach.h"
#include "tools/sim/folder_check.h"
#include "tools/sim/mixdown.h"
#include "tools/sim/report.h"
#include "tools/sim/report_audio.h"
#include "tools/sim/scenario.h"
#include "tools/sim/timeline_svg.h"
#include "worker/worker.h"

namespace {

bool is_directory(const std::string& path)
{
    return sim_host_kind(path) == SimHostKind::directory;
}

// Scenario events name the globals that the INI configures; indices outside
// 0..16000 give the default, as the plugin itself does.
std::uint32_t configured_global(const char* key, std::int32_t fallback)
{
    const std::string ini = sim.windows_dir + "KAVRI_SoundTether.ini";
    std::int32_t v = os_ini_int("Advanced", key, fallback, ini.c_str());
    return static_cast<std::uint32_t>(v) > 16000u ? static_cast<std::uint32_t>(fallback)
                                                  : static_cast<std::uint32_t>(v);
}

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

// The game folder (the scenario's own unless --game-dir names one), and
// every output made writable before anything runs: a usage error is found
// before the replay, never after it.
bool prepare_run(const SimRunOptions& options, std::uint64_t end_ms, std::string* game_dir, std::string* error)
{
    *game_dir = options.game_dir;
    if (game_dir->empty()) {
        std::size_t cut = options.scenario_path.find_last_of(sim_host_separators());
        *game_dir = cut == std::string::npos ? "." : options.scenario_path.substr(0, cut);
    }
    if (!is_directory(*game_dir)) {
        *error = "game folder '" + *game_dir + "' does not exist";
        return false;
    }
    if (options.exe_path.find_first_of("\\/") == std::string::npos) {
        *error = "--exe-path needs a folder part, such as C:\\Games\\gta_sa.exe";
        return false;
    }
    if (!options.mix_path.empty()) {
        if (end_ms > mixdown_max_ms()) {
            *error = "--mix: the run lasts longer than one WAV file can hold (" +
                     std::to_string(mixdown_max_ms() / 1000) + " s)";
            return false;
        }
        if (!can_create(options.mix_path, "--mix", error)) return false;
    }
    if (!options.timeline_path.empty() && !can_create(options.timeline_path, "--timeline", error)) return false;
    if (!options.log_path.empty()) {
        // Appended to, as the plugin appends to its own log.
        std::FILE* log = sim_host_open_file(options.log_path, "ab");
        if (!log || std::fclose(log) != 0) {
            *error = "--log: cannot write '" + options.log_path + "'";
            return false;
        }
    }
    return options.report_path.empty() || can_create(options.report_path, "--report", error);
}

// What a report shows beside the replay: the check of the scenario's folder
// and a mix (a temporary one when --mix names none).
void prepare_report(const SimRunOptions& options, const std::string& game_dir, const std::vector<SimEvent>& events,
                    std::uint64_t end_ms, ReportInput* page, FolderCheck* own_check, std::string* mix_path)
{
    page->check = options.check;
    if (!page->check && check_for_report(game_dir, events, own_check, &page->check_note)) page->check = own_check;
    if (mix_path->empty() && end_ms <= mixdown_max_ms()) *mix_path = temporary_mix();
    if (mix_path->empty())
        page->mix_note = end_ms > mixdown_max_ms() ? "The run is too long for one mix."
                                                   : "No temporary file for the mix.";
}

// Runs the plugin's worker against the scenario, from load to its end event.
void replay(const SimRunOptions& options, const std::string& game_dir, std::vector<SimEvent> events, bool drawn,
            bool keep_samples)
{
    const std::uint64_t end_ms = events.back().time_ms;
    sim_begin_replay(game_dir, options.exe_path, options.start_tick, std::move(events));
    if (!options.fail_call.empty()) sim_countdown_arm_text(options.fail_call);
    sim.trace_to_stdout = options.trace_to_stdout ? 1 : 0;
    sim.log_copy_path = options.log_path;
    // The mix and the timeline name waveOut sounds from the log's play lines.
    sim.capture_trace = options.capture_trace || drawn ? 1 : 0;
    // A one-hour run stays light without the samples; only the mix needs them.
    sim.sound.keep_samples = keep_samples ? 1 : 0;

    sim.show_progress = options.show_progress ? 1 : 0;
    sim.progress_end_ms = end_ms;

    reset_process_state();
    sim_advance_to(0);
    worker_main(nullptr);
    // A refused worker returns at once; the scenario still runs to its end.
    if (!sim.events.empty()) sim_advance_to(sim.events.back().time_ms);
    if (sim.show_progress)
        std::fprintf(stderr, "\rsoundtether-sim: replayed %llu s%30s\n", static_cast<unsigned long long>(end_ms / 1000),
                     "");
}

// The mix, the timeline and the report of the run just replayed. 0 when
// all were written, else 1.
int write_outputs(const SimRunOptions& options, const std::string& mix_path, std::uint64_t end_ms, ReportInput* page,
                  std::string* error)
{
    const bool report = !options.report_path.empty();
    bool written = true;
    if (!mix_path.empty()) {
        MixdownResult mix;
        written = write_mixdown(mix_path, end_ms, sim.trace, options.show_progress, &mix, error);
        for (const std::string& note : mix.notes) std::fprintf(stderr, "soundtether-sim: --mix: %s\n", note.c_str());
        if (written && report && !encode_mix_mp3(mix_path, &page->mix_mp3, &page->mix_note))
            page->mix_note = "The mix could not be encoded: " + page->mix_note;
        if (options.mix_path.empty()) sim_host_delete_file(mix_path);
        if (!written && !report) return 1;
        if (!written) page->mix_note = "The mix could not be made: " + *error;
    }
    const std::string title = options.title.empty() ? options.scenario_path : options.title;
    if (!options.timeline_path.empty() && !write_timeline(options.timeline_path, end_ms, sim.trace, title, error))
        return 1;
    if (report) {
        page->title = title;
        page->end_ms = end_ms;
        page->trace = &sim.trace;
        if (!write_report(options.report_path, *page, error)) return 1;
    }
    return written ? 0 : 1;
}

}  // namespace

void sim_begin_replay(const std::string& game_dir, const std::string& exe_path, std::uint32_t start_tick,
                      std::vector<SimEvent> events)
{
    sim_reset(game_dir, exe_path, start_tick);
    sim_attach_core();
    sim_keep_folder_listings(true);
    sim.mission_global = configured_global("MissionGlobal", 409);
    sim.objective_global = configured_global("ObjectiveGlobal", 9903);
    sim.code_global = configured_global("CodeGlobal", 9905);
    sim.events = std::move(events);
}

int sim_run(const SimRunOptions& options, std::string* error)
{
    std::vector<SimEvent> events;
    if (!parse_scenario(options.scenario_path, &events, error)) return 2;
    // The run ends at the scenario's end event, its last.
    const std::uint64_t end_ms = events.back().time_ms;
    std::string game_dir;
    if (!prepare_run(options, end_ms, &game_dir, error)) return 2;

    const bool report = !options.report_path.empty();
    ReportInput page;
    FolderCheck own_check;
    std::string mix_path = options.mix_path;
    if (report) prepare_report(options, game_dir, events, end_ms, &page, &own_check, &mix_path);

    const bool drawn = !mix_path.empty() || !options.timeline_path.empty() || report;
    replay(options, game_dir, std::move(events), drawn, !mix_path.empty());
    return write_outputs(options, mix_path, end_ms, &page, error);
}

std::string platform_call_counts()
{
    const SimFileCalls& f = sim.file_calls;
    const SimOtherCalls& o = sim.other_calls;
    const struct {
        const char* name;
        std::uint64_t count;
    } counts[] = {
        {"attribute_queries", f.attribute_queries},
        {"listings", f.listings},
        {"listing_steps", f.listing_steps},
        {"file_opens", f.file_opens},
        {"file_reads", f.file_reads},
        {"bytes_read", f.bytes_read},
        {"mci_commands", o.mci_commands},
        {"waveout_calls", o.waveout_calls},
        {"allocations", o.allocations},
        {"game_memory_reads", o.game_memory_reads},
    };
    std::string text;
    for (const auto& c : counts) text += std::string(c.name) + ": " + std::to_string(c.count) + "\n";
    return text;
}
