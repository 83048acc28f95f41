#include "tools/check/folder_check.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <set>
#include <thread>

#include "director/upkeep.h"
#include "lookup/track_search.h"
#include "platform/sim/sim_audio_file.h"
#include "platform/sim/sim_disk.h"
#include "platform/sim/sim_host.h"
#include "platform/sim/sim_multimedia.h"
#include "platform/sim/sim_world.h"
#include "runtime/text.h"
#include "tools/audio/loudness.h"
#include "tools/check/check_ini.h"
#include "tools/check/check_names.h"
#include "tools/check/check_routes.h"
#include "tools/check/check_stages.h"

namespace fs = std::filesystem;

namespace {

std::string seconds_text(double seconds)
{
    char buffer[48];
    if (seconds >= 60) {
        const long whole = static_cast<long>(seconds);
        std::snprintf(buffer, sizeof buffer, "%ld min %ld s", whole / 60, whole % 60);
    } else {
        std::snprintf(buffer, sizeof buffer, "%.2f s", seconds);
    }
    return buffer;
}

std::string channels_text(int channels)
{
    return channels == 1 ? "mono" : channels == 2 ? "stereo" : std::to_string(channels) + " channels";
}

std::string wav_format_text(const SimAudioFile& a)
{
    std::string encoding;
    if (const SimAcmCodec* codec = sim_acm_codec(a.format_tag)) {
        encoding = codec->name;
    } else if (a.ieee_float) {
        encoding = std::to_string(a.bits) + "-bit float";
    } else if (a.pcm) {
        encoding = std::to_string(a.bits) + "-bit PCM";
    } else {
        char tag[32];
        std::snprintf(tag, sizeof tag, "format tag 0x%04X", a.format_tag);
        encoding = tag;
    }
    if (a.format_tag == 0xFFFE) encoding += " (WAVE_FORMAT_EXTENSIBLE)";
    return "WAV " + encoding + ", " + std::to_string(a.rate) + " Hz, " + channels_text(a.channels);
}

std::string mp3_format_text(const SimAudioFile& a, std::uint64_t bytes, double seconds)
{
    const char* version = a.rate >= 32000 ? "MPEG-1" : a.rate >= 16000 ? "MPEG-2" : "MPEG-2.5";
    const char* layer = a.layer == 1 ? "Layer I" : a.layer == 2 ? "Layer II" : "Layer III";
    std::string text = std::string(version) + " " + layer;
    if (seconds > 0)
        text += ", about " + std::to_string(static_cast<long>(bytes * 8 / seconds / 1000 + 0.5)) + " kbit/s";
    return text + ", " + std::to_string(a.rate) + " Hz, " + channels_text(a.channels);
}

// The file's length, format, level, loudness and stream, from its one
// measurement.
void describe(CheckedFile* f, std::uint64_t measured_bytes, const SimAudioFile& a, const SoundFigures& figures)
{
    f->measured = true;
    f->seconds = a.rate ? static_cast<double>(a.frames) / a.rate : 0;
    if (a.kind == SimAudioKind::wav) {
        f->format = wav_format_text(a);
    } else {
        f->format = mp3_format_text(a, measured_bytes, f->seconds);
        if (a.stream_changed)
            f->problems.push_back("the stream changes (rate, layer or channels) at " + seconds_text(f->seconds) +
                                  ": playback stops there");
    }
    f->peak_dbfs = level_db(figures.peak);
    f->loudness_measured = figures.loudness_ok;
    f->lufs = figures.lufs;
    f->lra = figures.lra;
    f->true_peak_dbtp = figures.true_peak_dbtp;
    f->leading_silence = figures.leading_silence;
    f->trailing_silence = figures.trailing_silence;
    if (figures.clipped > 0)
        f->problems.push_back("clipping: " + std::to_string(figures.clipped) + " samples at full scale");
}

// ---------------------------------------------------------------------------
// The walk and each file's classification: where it lies, its stage and cue,
// its sound and the route that plays it.
// ---------------------------------------------------------------------------

// One code folder under one root, as the walk reaches it.
struct WalkedFolder {
    std::string real;     // its real path
    std::string windows;  // as the plugin names it
    std::string code;
    int root = 0;  // index in kSoundRoots
};

// Every file below a folder, in the order an author counts.
std::vector<fs::path> files_below(const std::string& real)
{
    std::error_code ec;
    std::vector<fs::path> found;
    for (fs::recursive_directory_iterator it(fs::u8path(real), fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec))
        // A device or a FIFO lies in the folder like a file (and never plays).
        if (!it->is_directory(ec)) found.push_back(it->path());
    std::sort(found.begin(), found.end(), [](const fs::path& a, const fs::path& b) {
        return natural_less(a.generic_u8string(), b.generic_u8string());
    });
    return found;
}

// Where the file lies below its code folder; true when a folder on the way
// begins with a dot.
bool place_file(const fs::path& p, const WalkedFolder& folder, CheckedFile* f)
{
    // The folder as the simulated disk spells it, then the rest with '/'
    // whatever separator the host's paths use.
    const fs::path below = p.lexically_relative(fs::u8path(folder.real));
    f->real_path = folder.real + "/" + below.generic_u8string();
    f->path = relative_of(f->real_path);
    f->root = kSoundRoots[folder.root];
    f->root_order = folder.root + 1;
    f->code = folder.code;
    std::string windows_below;
    int depth = -1;
    bool dot_folder = false;
    for (auto part = below.begin(); part != below.end(); ++part) {
        ++depth;
        if (std::next(part) != below.end() && part->u8string()[0] == '.') dot_folder = true;
        windows_below += (windows_below.empty() ? "" : "\\") + part->u8string();
    }
    f->depth = depth;
    f->windows_path = folder.windows + "\\" + windows_below;
    if (dot_folder) {
        f->counted = false;
        f->problems.push_back("in a folder whose name begins with a dot: never searched (set aside)");
    } else if (depth > kTrackSearchDepth) {
        f->problems.push_back("too deep: " + std::to_string(depth) +
                              " folder levels below the code folder; the plugin looks 2 deep");
    }
    return dot_folder;
}

// What a sound file's bytes say, read once: its size and first bytes, its
// measurement and every figure of it.
struct FileMeasure {
    FileHead head{0, {}};
    bool measured = false;
    SimAudioFile audio{};
    SoundFigures figures;
};

// Reads and measures one file. Touches no simulated world: the files of a
// folder are measured side by side.
FileMeasure measure_one(const std::string& real_path)
{
    FileMeasure m;
    SimHostFile host;
    sim_host_file(real_path, &host);
    // A file that cannot be read is as good as empty to every route; a device
    // or a FIFO is not opened (reading one might never end).
    std::FILE* in = host.kind == SimHostKind::file ? sim_host_open_file(real_path, "rb") : nullptr;
    if (in) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(host.size, sizeof m.head.bytes));
        if (std::fread(m.head.bytes, 1, want, in) == want) m.head.size = host.size;
        std::fclose(in);
    }
    m.measured = m.head.size > 0 && measure_sound_file(real_path, host.size, &m.audio, &m.figures);
    return m;
}

// Measures files[i] for each i in `which`, on as many threads as the machine
// has cores (the measuring is most of a check's time).
std::vector<FileMeasure> measure_all(const std::vector<CheckedFile>& files, const std::vector<std::size_t>& which)
{
    std::vector<FileMeasure> out(which.size());
    // The largest first, so that no thread is left with a long file at the end.
    std::vector<std::pair<std::uint64_t, std::size_t>> order;
    for (std::size_t k = 0; k < which.size(); ++k) {
        SimHostFile host;
        sim_host_file(files[which[k]].real_path, &host);
        order.emplace_back(host.size, k);
    }
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t i; (i = next.fetch_add(1)) < order.size();) {
            const std::size_t k = order[i].second;
            out[k] = measure_one(files[which[k]].real_path);
        }
    };
    const std::size_t threads = std::min<std::size_t>({std::max(1u, std::thread::hardware_concurrency()), 8,
                                                       which.size()});
    std::vector<std::thread> helpers;
    for (std::size_t t = 1; t < threads; ++t) helpers.emplace_back(work);
    work();
    for (std::thread& h : helpers) h.join();
    return out;
}

// A sound file's measurement, the format its bytes call for, and (when the
// lookup reaches it) the route that plays it.
void describe_measured(const FileMeasure& m, bool reached, CheckedFile* f)
{
    const FileHead& head = m.head;
    const SimAudioFile& measured = m.audio;
    // A file beyond the bound is measured as the sound card measures it: its
    // length from its header and its size, its figures from the part read.
    if (m.measured) describe(f, std::min(head.size, kMeasuredHeadBytes), measured, m.figures);
    const std::string file_name = fs::path(f->real_path).filename().string();
    const std::string stem = file_name.substr(0, file_name.rfind('.'));
    const std::string extension = lower_ascii(file_name.substr(file_name.rfind('.')));
    if (head.size == 0) {
        f->problems.push_back("empty file: it holds no sound at all");
    } else if (extension == ".wav" && measured.kind == SimAudioKind::mp3) {
        f->rename_to = stem + ".mp3";
        f->problems.push_back("holds MP3 data: rename it to " + f->rename_to);
    } else if (extension == ".mp3" && measured.kind == SimAudioKind::wav) {
        f->rename_to = stem + ".wav";
        f->problems.push_back("holds RIFF/WAVE data: rename it to " + f->rename_to);
    }
    // The dispatches open it again: the world answers from this measurement
    // instead of reading it.
    sim_remember_measurement(f->real_path, measured);
    if (!reached) {
        f->why = "the lookup never finds it";
        return;
    }
    if (head.size == 0) {
        f->why = "an empty file: no route has anything to play";
    } else {
        probe_route(f, head, measured);
        if (f->route == FileRoute::none) f->problems.push_back("no route plays it: " + f->why);
    }
    warn_of_route(f);
}

// One file found by the walk, as the plugin sees it (or never does); whether
// the lookup can reach it.
CheckedFile classify_file(const fs::path& p, const WalkedFolder& folder, bool* reached)
{
    CheckedFile f;
    const bool dot_folder = place_file(p, folder, &f);
    const ParsedName name = parse_name(p.filename().u8string());
    f.prefix = name.prefix;
    read_stage(name, &f);
    read_cue(name, &f);
    *reached = !dot_folder && f.depth <= kTrackSearchDepth;
    return f;
}

// Every file under the code folders of the codes the lookup searches, and
// whether the lookup can reach each one.
void walk_code_folders(FolderCheck* check, std::vector<bool>* reachable)
{
    const std::vector<std::string> codes = codes_to_search();
    for (std::size_t i = 0; i < codes.size(); ++i) check->codes_searched += (i ? ", then " : "") + codes[i];
    std::set<std::string> listed;  // a folder two codes name (they differ in case only) is listed once
    for (const std::string& c : codes) {
        for (int r = 0; r < static_cast<int>(kSoundRootCount); ++r) {
            WalkedFolder folder{"", sim.windows_dir + kSoundRoots[r] + c, c, r};
            const bool exists = sim_path_kind(folder.windows.c_str(), &folder.real) == SimPathKind::directory;
            std::string shown = std::string(kSoundRoots[r]) + c + "/";
            std::replace(shown.begin(), shown.end(), '\\', '/');
            check->folders.push_back(CheckedFolder{exists ? relative_of(folder.real) + "/" : shown, c, r + 1, exists});
            if (!exists || !listed.insert(folder.real).second) continue;
            for (const fs::path& p : files_below(folder.real)) {
                bool reached = false;
                check->files.push_back(classify_file(p, folder, &reached));
                reachable->push_back(reached);
            }
        }
    }
}

// Measures every sound file the walk found (side by side), then says what
// each one's bytes mean and how it plays.
void measure_sound_files(const std::vector<bool>& reachable, FolderCheck* check)
{
    std::vector<std::size_t> sounds;
    for (std::size_t i = 0; i < check->files.size(); ++i)
        if (check->files[i].named && !check->files[i].marker) sounds.push_back(i);
    const std::vector<FileMeasure> measures = measure_all(check->files, sounds);
    for (std::size_t k = 0; k < sounds.size(); ++k)
        describe_measured(measures[k], reachable[sounds[k]], &check->files[sounds[k]]);
}

}  // namespace

bool parse_mission_code(const std::string& text, std::string* code)
{
    std::string c = text;
    if (c.size() == 8 && (c[0] == 'S' || c[0] == 's') && (c[1] == 'D' || c[1] == 'd') && (c[2] == '/' || c[2] == '\\'))
        c = c.substr(3);
    if (!is_mission_code(c.c_str())) return false;
    *code = c;
    return true;
}

bool check_folder(const std::string& game_dir, const std::string& code, FolderCheck* out, std::string* error,
                  const CheckOptions& options)
{
    if (sim_host_kind(game_dir) != SimHostKind::directory) {
        *error = "game folder '" + game_dir + "' does not exist";
        return false;
    }
    FolderCheck& check = *out;
    check = FolderCheck{};
    check.game_dir = game_dir;
    check.code = code;
    load_plugin(game_dir, code, &check);
    std::vector<bool> reachable;
    walk_code_folders(&check, &reachable);
    measure_sound_files(reachable, &check);
    dispatch_stages(options, &check);
    stop_all_audio();
    if (options.objectives > 0) place_in_mission(options.objectives, &check);
    return true;
}
