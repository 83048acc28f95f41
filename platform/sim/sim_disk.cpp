#include "platform/sim/sim_disk.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "platform/sim/sim_audio_file.h"
#include "platform/sim/sim_host.h"
#include "platform/sim/sim_names.h"
#include "platform/sim/sim_state.h"

namespace {

bool is_separator(char c)
{
    return c == '\\' || c == '/';
}

// Looks a component up in one real folder: in its kept listing during a
// run, else on the disk. `directory`, when asked for, says what it is.
bool find_entry(const std::string& folder, const std::string& component, std::string* found, bool* directory)
{
    if (sim_keeping_folder_listings()) {
        const SimFolderEntry* entry = sim_folder_find(sim_folder_listing(folder), component);
        if (!entry) return false;
        *found = entry->name;
        if (directory) *directory = entry->directory;
        return true;
    }
    if (!sim_host_find_name(folder, component, found)) return false;
    if (directory) *directory = sim_host_kind(folder + "/" + *found) == SimHostKind::directory;
    return true;
}

// The components of a Windows path below the game folder, with "." and ".."
// taken away; false when the path lies elsewhere. A relative path counts
// from the game folder, which stands for the process's current directory.
bool components_below_game(const char* windows_path, std::vector<std::string>* parts)
{
    if (!windows_path) return false;
    const std::string path = windows_path;
    const std::string& root = sim.windows_dir;
    std::string relative = path;
    const bool absolute = (path.size() >= 2 && path[1] == ':') || (!path.empty() && is_separator(path[0]));
    if (absolute) {
        if (path.size() < root.size()) return false;
        for (std::size_t i = 0; i < root.size(); ++i) {
            char a = path[i], b = root[i];
            if (is_separator(a) && is_separator(b)) continue;
            if (sim_fold_char(a) != sim_fold_char(b)) return false;
        }
        relative = path.substr(root.size());
    }
    parts->clear();
    for (const std::string& component : sim_split_path(relative, "\\/")) {
        if (component == ".") continue;
        if (component == "..") {
            if (parts->empty()) return false;
            parts->pop_back();
            continue;
        }
        parts->push_back(component);
    }
    return true;
}

std::string folded_join(const std::string& folded_parent, const std::string& name)
{
    return folded_parent.empty() ? sim_fold_name(name) : folded_parent + "/" + sim_fold_name(name);
}

// Where a path below the game folder leads on the simulated disk.
struct DiskPath {
    SimPathKind kind;
    std::string real;                  // read here: the layer's entry, else the real folder's
    std::string layer;                 // the same path in the layer, spelled as the disk spells it
    bool in_layer;                     // the last component is the layer's
    std::string lower;                 // the real folder's entry, when it shows
    bool in_lower;                     // the real folder has it and the run has not hidden it
    bool lower_directory;              //   as a folder
    std::vector<std::string> spelled;  // the components as the disk spells them (given names past the end)
};

// Walks the components through the real folder and the layer side by side.
// Missing components are taken by their given names when create_missing.
void walk(const std::vector<std::string>& parts, bool create_missing, DiskPath* out)
{
    out->kind = SimPathKind::directory;  // the game folder itself
    out->real = sim.game_dir;
    out->layer = sim.layer.path;
    out->in_layer = false;
    out->lower = sim.game_dir;
    out->in_lower = true;
    out->lower_directory = true;
    out->spelled.clear();
    bool in_upper = !sim.layer.path.empty();
    std::string folded;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const bool last = i + 1 == parts.size();
        if (!sim.removed.empty()) folded = folded_join(folded, parts[i]);
        std::string up_name, low_name;
        bool up_dir = false, low_dir = false;
        const bool up = in_upper && find_entry(out->layer, parts[i], &up_name, last ? &up_dir : nullptr);
        const bool low = out->in_lower && (sim.removed.empty() || sim.removed.count(folded) == 0) &&
                         find_entry(out->lower, parts[i], &low_name, last ? &low_dir : nullptr);
        if (!up && !low) {
            out->kind = SimPathKind::missing;
            if (!create_missing) return;
            for (std::size_t j = i; j < parts.size(); ++j) {
                out->spelled.push_back(parts[j]);
                out->layer += "/" + parts[j];
            }
            out->real = out->layer;
            out->in_layer = true;
            out->in_lower = false;
            return;
        }
        const std::string& name = up ? up_name : low_name;
        out->spelled.push_back(name);
        out->layer += "/" + name;
        if (low) out->lower += "/" + low_name;
        in_upper = up;
        out->in_lower = low;
        if (last) {
            out->in_layer = up;
            out->lower_directory = low && low_dir;
            out->kind = (up ? up_dir : low_dir) ? SimPathKind::directory : SimPathKind::file;
        }
    }
    out->real = out->in_layer ? out->layer : out->lower;
}

// Makes the layer's private folder on its first use; it goes with the world
// (a new one, or the end of the process).
bool ensure_layer()
{
    return !sim.layer.path.empty() || sim_host_make_private_folder(&sim.layer.path);
}

// Makes the folders of `spelled` (all but the last component) in the layer;
// the path to the last component in the layer, or empty on failure.
std::string make_layer_folders(const std::vector<std::string>& spelled)
{
    if (spelled.empty() || !ensure_layer()) return std::string();
    std::string at = sim.layer.path;
    for (std::size_t i = 0; i + 1 < spelled.size(); ++i) {
        at += "/" + spelled[i];
        if (!sim_host_make_folder(at)) return std::string();
    }
    return at + "/" + spelled.back();
}

// Copies a real file into `to`; an empty source path makes an empty file.
bool copy_file(const std::string& from, const std::string& to)
{
    std::FILE* out = sim_host_open_file(to, "wb");
    if (!out) return false;
    bool ok = true;
    if (!from.empty()) {
        // Only a regular file is read: a FIFO or a device would never end.
        std::FILE* in = sim_host_kind(from) == SimHostKind::file ? sim_host_open_file(from, "rb") : nullptr;
        if (!in) {
            ok = false;
        } else {
            char block[65536];
            std::size_t n;
            while ((n = std::fread(block, 1, sizeof block, in)) > 0)
                if (std::fwrite(block, 1, n, out) != n) ok = false;
            if (std::ferror(in)) ok = false;
            std::fclose(in);
        }
    }
    if (std::fclose(out) != 0) ok = false;
    return ok;
}

// The run has written `parts` again: whatever was removed on its way shows.
void unremove(const std::vector<std::string>& spelled)
{
    std::string folded;
    for (const std::string& name : spelled) {
        folded = folded_join(folded, name);
        sim.removed.erase(folded);
    }
}

}  // namespace

SimPathKind sim_path_kind(const char* windows_path, std::string* real_path, bool create_missing)
{
    std::vector<std::string> parts;
    if (!components_below_game(windows_path, &parts)) return SimPathKind::outside;
    DiskPath path;
    walk(parts, create_missing, &path);
    if (path.kind == SimPathKind::missing && !create_missing) return path.kind;
    *real_path = path.real;
    return path.kind;
}

bool sim_resolve(const char* windows_path, std::string* real_path, bool create_missing)
{
    SimPathKind kind = sim_path_kind(windows_path, real_path, create_missing);
    return kind == SimPathKind::file || kind == SimPathKind::directory ||
           (create_missing && kind == SimPathKind::missing);
}

bool sim_disk_folder(const char* windows_path, SimDiskFolder* folder)
{
    std::vector<std::string> parts;
    if (!components_below_game(windows_path, &parts)) return false;
    DiskPath path;
    walk(parts, false, &path);
    if (path.kind != SimPathKind::directory) return false;
    folder->real = nullptr;
    folder->layer = nullptr;
    folder->folded.clear();
    for (const std::string& name : path.spelled) folder->folded = folded_join(folder->folded, name);
    // The real folder's listing first: without kept listings, the next read
    // replaces it, so the layer's is read into the record of its own.
    if (path.in_lower && path.lower_directory) folder->real = &sim_folder_listing(path.lower);
    const bool layer_has = parts.empty() ? !sim.layer.path.empty() : path.in_layer;
    if (layer_has) {
        if (sim_keeping_folder_listings()) {
            folder->layer = &sim_folder_listing(path.layer);
        } else {
            sim_read_folder_listing(path.layer, &folder->layer_read);
            folder->layer = &folder->layer_read;
        }
    }
    return folder->real || folder->layer;
}

void sim_disk_folder_entries(const SimDiskFolder& folder, std::vector<const SimFolderEntry*>* entries)
{
    entries->clear();
    if (folder.real && folder.real->exists) {
        for (const SimFolderEntry& e : folder.real->entries) {
            if (folder.layer && folder.layer->folded.count(sim_fold_name(e.name))) continue;
            if (!sim.removed.empty() && sim.removed.count(folded_join(folder.folded, e.name))) continue;
            entries->push_back(&e);
        }
    }
    if (!folder.layer || !folder.layer->exists) return;
    const std::size_t real_count = entries->size();
    for (const SimFolderEntry& e : folder.layer->entries) entries->push_back(&e);
    std::inplace_merge(entries->begin(), entries->begin() + static_cast<std::ptrdiff_t>(real_count), entries->end(),
                       [](const SimFolderEntry* a, const SimFolderEntry* b) { return sim_folder_less(*a, *b); });
}

bool sim_put_file(const std::string& relative_path, const std::string& source_path)
{
    std::vector<std::string> parts;
    if (!components_below_game(relative_path.c_str(), &parts) || parts.empty()) return false;
    // Windows makes no folder where a file stands, and no file where a folder does.
    DiskPath path;
    for (std::size_t n = 1; n < parts.size(); ++n) {
        walk(std::vector<std::string>(parts.begin(), parts.begin() + static_cast<std::ptrdiff_t>(n)), false, &path);
        if (path.kind == SimPathKind::file) return false;
        if (path.kind == SimPathKind::missing) break;
    }
    walk(parts, true, &path);
    if (path.kind == SimPathKind::directory) return false;
    const std::string target = make_layer_folders(path.spelled);
    sim_forget_folder_listings();
    sim_forget_measured_files();
    if (target.empty() || !copy_file(source_path, target)) return false;
    unremove(path.spelled);
    return true;
}

bool sim_remove_file(const std::string& relative_path)
{
    std::vector<std::string> parts;
    if (!components_below_game(relative_path.c_str(), &parts) || parts.empty()) return false;
    DiskPath path;
    walk(parts, false, &path);
    if (path.kind != SimPathKind::file) return false;
    sim_forget_folder_listings();
    sim_forget_measured_files();
    if (path.in_layer && !sim_host_delete_file(path.layer)) return false;
    // Whatever the real folder holds under that name stays hidden too.
    std::string folded;
    for (const std::string& name : path.spelled) folded = folded_join(folded, name);
    sim.removed.insert(folded);
    return true;
}

bool sim_append_file(const char* windows_path, const char* data, std::size_t size)
{
    std::vector<std::string> parts;
    if (!components_below_game(windows_path, &parts) || parts.empty()) return false;
    DiskPath path;
    walk(parts, true, &path);
    if (path.kind == SimPathKind::directory) return false;
    if (path.kind == SimPathKind::missing) {
        // Its folder must be there already, as for CreateFile.
        walk(std::vector<std::string>(parts.begin(), parts.end() - 1), false, &path);
        if (path.kind != SimPathKind::directory) return false;
        walk(parts, true, &path);
    }
    if (!path.in_layer || path.kind == SimPathKind::missing) {
        const std::string target = make_layer_folders(path.spelled);
        sim_forget_folder_listings();
        if (target.empty()) return false;
        if (!copy_file(path.kind == SimPathKind::file ? path.real : std::string(), target)) return false;
        unremove(path.spelled);
        path.layer = target;
    }
    std::FILE* out = sim_host_open_file(path.layer, "ab");
    if (!out) return false;
    const bool ok = std::fwrite(data, 1, size, out) == size;
    return std::fclose(out) == 0 && ok;
}

bool sim_read_disk_file(const std::string& relative_path, std::string* bytes)
{
    bytes->clear();
    std::string real;
    if (sim_path_kind(relative_path.c_str(), &real) != SimPathKind::file) return false;
    if (sim_host_kind(real) != SimHostKind::file) return true;  // a device or a FIFO holds nothing
    std::FILE* in = sim_host_open_file(real, "rb");
    if (!in) return false;
    char block[65536];
    std::size_t n;
    while ((n = std::fread(block, 1, sizeof block, in)) > 0) bytes->append(block, n);
    const bool ok = std::ferror(in) == 0;
    std::fclose(in);
    return ok;
}
