#include "tools/sim/dropped_folder.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "lookup/track_search.h"
#include "platform/sim/sim_folders.h"
#include "platform/sim/sim_host.h"
#include "tools/check/check_report.h"
#include "tools/check/folder_check.h"
#include "tools/sim/play_through.h"

namespace {

// The path without its last `count` components (and without a separator at
// its end).
std::string parent_of(const std::string& path, std::size_t count)
{
    std::string p = path;
    for (std::size_t i = 0; i < count; ++i) {
        while (p.size() > 1 && std::string(sim_host_separators()).find(p.back()) != std::string::npos) p.pop_back();
        const std::size_t cut = p.find_last_of(sim_host_separators());
        p = cut == std::string::npos ? "." : cut == 0 ? p.substr(0, 1) : p.substr(0, cut);
    }
    return p;
}

// The codes of the folders under one root of a game folder.
void codes_under(const std::string& game_dir, const char* root, std::vector<std::string>* codes)
{
    std::string real = game_dir;
    for (const std::string& part : sim_split_path(root, "\\")) {
        std::string found;
        if (!sim_host_find_name(real, part, &found)) return;
        real += "/" + found;
    }
    std::vector<SimFolderEntry> entries;
    if (!sim_host_list_folder(real, &entries)) return;
    std::sort(entries.begin(), entries.end(), sim_folder_less);
    for (const SimFolderEntry& e : entries) {
        std::string code;
        if (e.directory && parse_mission_code(e.name, &code)) codes->push_back(code);
    }
}

// Each code's mission report page, as the report command writes it. A page
// that cannot be made is said, and leaves the check's verdict as it is.
void write_report_pages(const DroppedFolder& dropped)
{
    for (const std::string& code : dropped.codes) {
        PlayThroughOptions options;
        options.game_dir = dropped.game_dir;
        options.code = code;
        options.report_path = dropped.beside + code + "-report.html";
        std::printf("\n");
        std::fflush(stdout);
        std::string error;
        if (play_through(options, &error) == 0)
            std::printf("The mission report of %s, to open in a browser: %s\n", code.c_str(),
                        options.report_path.c_str());
        else std::printf("No mission report for %s: %s\n", code.c_str(), error.c_str());
    }
}

}  // namespace

bool read_dropped_folder(const std::string& folder, DroppedFolder* out, std::string* error)
{
    *out = DroppedFolder{};
    const std::vector<std::string> parts = sim_split_path(folder, sim_host_separators());
    const std::string name = parts.empty() ? folder : parts.back();
    out->beside = parent_of(folder, 1) + sim_host_separators()[0];
    out->report_path = out->beside + name + "-SoundTether-check.txt";

    // A code folder: its name is a code, and the folders above it are a root.
    std::string code;
    if (parse_mission_code(name, &code)) {
        for (const char* root : kSoundRoots) {
            const std::vector<std::string> root_parts = sim_split_path(root, "\\");
            if (parts.size() < root_parts.size() + 1) continue;
            bool match = true;
            for (std::size_t i = 0; i < root_parts.size() && match; ++i)
                match = sim_fold_name(parts[parts.size() - 1 - root_parts.size() + i]) == sim_fold_name(root_parts[i]);
            if (!match) continue;
            out->game_dir = parent_of(folder, root_parts.size() + 1);
            out->codes.push_back(code);
            return true;
        }
    }
    // A game folder: every code folder under its roots.
    std::set<std::string> seen;
    std::vector<std::string> found;
    for (const char* root : kSoundRoots) codes_under(folder, root, &found);
    for (const std::string& c : found)
        if (seen.insert(sim_fold_name(c)).second) out->codes.push_back(c);
    if (out->codes.empty()) {
        *error = "'" + folder +
                 "' is neither a mission's sound folder (userfiles\\SD\\CODE, ...) nor a game folder "
                 "with one";
        return false;
    }
    out->game_dir = folder;
    return true;
}

int check_dropped_folder(const DroppedFolder& dropped)
{
    // The text is what a console shows and what any editor opens; the
    // pages below add the timeline and the sound.
    std::string report;
    int status = 0;
    for (const std::string& code : dropped.codes) {
        FolderCheck check;
        std::string error;
        if (!check_folder(dropped.game_dir, code, &check, &error)) {
            report += "soundtether-sim check: " + error + "\n";
            status = 1;
            continue;
        }
        if (!report.empty()) report += "\n";
        report += check_report_text(check);
        status = std::max(status, check.status());
    }
    std::fwrite(report.data(), 1, report.size(), stdout);
    std::FILE* out = sim_host_open_file(dropped.report_path, "wb");
    const bool written = out && std::fwrite(report.data(), 1, report.size(), out) == report.size();
    if (out && std::fclose(out) != 0) return 2;
    if (!written) {
        std::fprintf(stderr, "soundtether-sim: cannot write '%s'\n", dropped.report_path.c_str());
        return 2;
    }
    std::printf("\nThis report is also in %s\n", dropped.report_path.c_str());
    write_report_pages(dropped);
    return status;
}
