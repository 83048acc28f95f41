#include "platform/sim/sim_world.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "platform/platform.h"
#include "platform/sim/sim_audio_file.h"
#include "platform/sim/sim_countdown.h"
#include "platform/sim/sim_folders.h"
#include "platform/sim/sim_multimedia.h"

SimWorld sim;

namespace {

constexpr std::int32_t kDefaultPressHoldMs = 50;

char fold(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

bool equal_folded(const std::string& a, const std::string& b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (fold(a[i]) != fold(b[i])) return false;
    return true;
}

bool is_separator(char c)
{
    return c == '\\' || c == '/';
}

std::vector<std::string> split_components(const std::string& path)
{
    std::vector<std::string> parts;
    std::string part;
    for (char c : path) {
        if (is_separator(c)) {
            if (!part.empty()) parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.empty()) parts.push_back(part);
    return parts;
}

bool exists(const std::string& real_path)
{
    struct stat st;
    return ::stat(real_path.c_str(), &st) == 0;
}

bool is_directory(const std::string& real_path)
{
    struct stat st;
    return ::stat(real_path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The entry of `folder` that names `component` without regard to case; the
// exact spelling wins when both exist. Among other spellings the first in the
// folder's listing order wins (the least name, as listings sort them), so
// the answer never hangs on the order the disk keeps. The folder is read with
// getdents64 into a stack buffer: lookups of missing files are the sim's
// hottest path, and opendir's heap buffer made each of them cost an
// allocation.
bool find_component(const std::string& folder, const std::string& component, std::string* found)
{
    if (exists(folder + "/" + component)) {
        *found = component;
        return true;
    }
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    alignas(8) char buffer[8192];
    bool ok = false;
    for (;;) {
        long n = ::syscall(SYS_getdents64, fd, buffer, sizeof buffer);
        if (n <= 0) break;
        for (long at = 0; at < n;) {
            struct Entry {
                std::uint64_t inode;
                std::int64_t offset;
                unsigned short length;
                unsigned char type;
                char name[1];
            };
            const Entry* entry = reinterpret_cast<const Entry*>(buffer + at);
            if (equal_folded(entry->name, component) && (!ok || *found > entry->name)) {
                *found = entry->name;
                ok = true;
            }
            at += entry->length;
        }
    }
    ::close(fd);
    return ok;
}

// The part of a Windows path below the game folder, or false when the path
// lies elsewhere. A relative path counts from the game folder, which stands
// for the process's current directory.
bool relative_to_game(const char* windows_path, std::string* relative)
{
    const std::string path = windows_path;
    const std::string& root = sim.windows_dir;
    bool absolute = (path.size() >= 2 && path[1] == ':') || (!path.empty() && is_separator(path[0]));
    if (!absolute) {
        *relative = path;
        return true;
    }
    if (path.size() < root.size()) return false;
    for (std::size_t i = 0; i < root.size(); ++i) {
        char a = path[i], b = root[i];
        if (is_separator(a) && is_separator(b)) continue;
        if (fold(a) != fold(b)) return false;
    }
    *relative = path.substr(root.size());
    return true;
}

void apply_event(const SimEvent& event)
{
    switch (event.kind) {
    case SimEventKind::mission:
        sim_set_global(sim.mission_global, static_cast<std::int32_t>(event.number));
        break;
    case SimEventKind::objective:
        sim_set_global(sim.objective_global, static_cast<std::int32_t>(event.number));
        break;
    case SimEventKind::code:
        sim_set_code_text(sim.code_global, event.text);
        break;
    case SimEventKind::global:
        sim_set_global(static_cast<std::uint32_t>(event.number), static_cast<std::int32_t>(event.number2));
        break;
    case SimEventKind::keydown:
    case SimEventKind::keyup: {
        int down = event.kind == SimEventKind::keydown ? 1 : 0;
        (event.key == kKeyF10 ? sim.key_f10 : sim.key_f11) = down;
        break;
    }
    case SimEventKind::press: {
        (event.key == kKeyF10 ? sim.key_f10 : sim.key_f11) = 1;
        // The release lands one poll interval later, after every event
        // already due at that time.
        SimEvent release = event;
        release.kind = SimEventKind::keyup;
        const std::int32_t hold = sim.press_hold_ms ? *sim.press_hold_ms : kDefaultPressHoldMs;
        release.time_ms = event.time_ms + static_cast<std::uint64_t>(hold);
        auto at = std::upper_bound(sim.events.begin() + static_cast<std::ptrdiff_t>(sim.next_event),
                                   sim.events.end(), release.time_ms,
                                   [](std::uint64_t t, const SimEvent& e) { return t < e.time_ms; });
        sim.events.insert(at, release);
        break;
    }
    case SimEventKind::put:
        sim_put_file(event.text, event.source);
        break;
    case SimEventKind::remove:
        sim_remove_file(event.text);
        break;
    case SimEventKind::pause:
        sim_set_game_byte(kSimUserPauseAddress, static_cast<std::uint8_t>(event.number));
        break;
    case SimEventKind::menu:
        sim_set_game_byte(kSimMenuActiveAddress, static_cast<std::uint8_t>(event.number));
        break;
    case SimEventKind::radio_volume:
        sim_set_game_byte(kSimRadioVolumeAddress, static_cast<std::uint8_t>(event.number));
        break;
    case SimEventKind::sfx_volume:
        sim_set_game_byte(kSimSfxVolumeAddress, static_cast<std::uint8_t>(event.number));
        break;
    case SimEventKind::game_version:
        sim_set_game_version(event.number != 0 ? 1 : 0);
        break;
    case SimEventKind::fail:
        sim.faults.push_back(SimFaultRule{event.fault, event.text});
        break;
    case SimEventKind::heal:
        if (event.heal_all) {
            sim.faults.clear();
        } else {
            sim.faults.erase(std::remove_if(sim.faults.begin(), sim.faults.end(),
                                            [&](const SimFaultRule& r) {
                                                return r.kind == event.fault && r.pattern == event.text;
                                            }),
                             sim.faults.end());
        }
        break;
    case SimEventKind::fail_call:
        sim_countdown_arm_text(event.text);
        break;
    case SimEventKind::end:
        sim.ended = 1;
        if (sim.running_flag) *sim.running_flag = 0;
        break;
    }
}

}  // namespace

void sim_reset(const std::string& game_dir, const std::string& exe_path, std::uint32_t start_tick)
{
    sim_kernel_reset();
    sim_keep_folder_listings(false);
    sim_multimedia_reset();
    sim_forget_remembered_measurements();
    sim.start_tick = start_tick;
    sim.now_ms = 0;
    std::memset(sim.globals, 0, sizeof sim.globals);
    sim.game_bytes.clear();
    sim_set_game_version(1);
    sim_set_game_byte(kSimCodePauseAddress, 0);
    sim_set_game_byte(kSimUserPauseAddress, 0);
    sim_set_game_byte(kSimMenuActiveAddress, 0);
    sim_set_game_byte(kSimSfxVolumeAddress, 64);
    sim_set_game_byte(kSimRadioVolumeAddress, 64);
    sim.key_f10 = 0;
    sim.key_f11 = 0;
    sim.game_dir = game_dir;
    sim.exe_path = exe_path;
    std::size_t cut = exe_path.find_last_of("\\/");
    sim.windows_dir = cut == std::string::npos ? std::string() : exe_path.substr(0, cut + 1);
    sim.mission_global = 409;
    sim.objective_global = 9903;
    sim.code_global = 9905;
    sim.running_flag = nullptr;
    sim.press_hold_ms = nullptr;
    sim.events.clear();
    sim.next_event = 0;
    sim.ended = 0;
    sim.faults.clear();
    sim_countdown_disarm();
    sim.accounting = SimAccounting{};
    sim.file_calls = SimFileCalls{};
    sim.other_calls = SimOtherCalls{};
    sim.show_progress = 0;
    sim.progress_end_ms = 0;
    sim.trace_to_stdout = 0;
    sim.capture_trace = 0;
    sim.trace.clear();
}

namespace {

void report_progress()
{
    static std::chrono::steady_clock::time_point last;
    const auto now = std::chrono::steady_clock::now();
    if (now - last < std::chrono::milliseconds(250)) return;
    last = now;
    std::fprintf(stderr, "\rsoundtether-sim: replaying %llu of %llu s",
                 static_cast<unsigned long long>(sim.now_ms / 1000),
                 static_cast<unsigned long long>(sim.progress_end_ms / 1000));
}

}  // namespace

void sim_advance_to(std::uint64_t time_ms)
{
    if (sim.show_progress) report_progress();
    while (sim.next_event < sim.events.size() && sim.events[sim.next_event].time_ms <= time_ms) {
        // Copy: applying a press inserts into the list.
        SimEvent event = sim.events[sim.next_event++];
        if (event.time_ms > sim.now_ms) {
            sim.now_ms = event.time_ms;
            sim_multimedia_advance();
        }
        apply_event(event);
    }
    if (time_ms > sim.now_ms) {
        sim.now_ms = time_ms;
        sim_multimedia_advance();
    }
}

void sim_set_global(std::uint32_t index, std::int32_t value)
{
    if (index < kSimGlobalCount) sim.globals[index] = value;
}

void sim_set_code_text(std::uint32_t index, const std::string& text)
{
    std::uint8_t bytes[8] = {};
    for (std::size_t i = 0; i < text.size() && i < 8; ++i) bytes[i] = static_cast<std::uint8_t>(text[i]);
    for (std::uint32_t slot = 0; slot < 2; ++slot) {
        std::uint32_t value = 0;
        for (int b = 3; b >= 0; --b) value = (value << 8) | bytes[slot * 4 + static_cast<std::uint32_t>(b)];
        sim_set_global(index + slot, static_cast<std::int32_t>(value));
    }
}

void sim_set_game_byte(std::uint32_t address, std::uint8_t value)
{
    sim.game_bytes[address] = value;
}

void sim_set_game_version(int us10)
{
    const std::uint32_t signature = us10 ? kSimUs10Signature : kSimOtherSignature;
    for (std::uint32_t b = 0; b < 4; ++b)
        sim_set_game_byte(kSimVersionSignatureAddress + b, static_cast<std::uint8_t>(signature >> (8 * b)));
}

SimPathKind sim_path_kind(const char* windows_path, std::string* real_path, bool create_missing)
{
    std::string relative;
    if (!windows_path || !relative_to_game(windows_path, &relative)) return SimPathKind::outside;
    std::string current = sim.game_dir;
    std::vector<std::string> parts;
    for (const std::string& component : split_components(relative)) {
        if (component == ".") continue;
        if (component == "..") {
            if (parts.empty()) return SimPathKind::outside;
            parts.pop_back();
            continue;
        }
        parts.push_back(component);
    }
    const bool kept = sim_keeping_folder_listings();
    SimPathKind kind = SimPathKind::directory;  // the game folder itself
    for (std::size_t i = 0; i < parts.size(); ++i) {
        std::string found;
        if (kept) {
            const SimFolderEntry* entry = sim_folder_find(sim_folder_listing(current), parts[i]);
            if (entry) {
                found = entry->name;
                kind = entry->directory ? SimPathKind::directory : SimPathKind::file;
            }
        } else if (find_component(current, parts[i], &found)) {
            // Only the last component's kind is asked for; the others are
            // folders or the next step finds nothing in them.
            if (i + 1 == parts.size())
                kind = is_directory(current + "/" + found) ? SimPathKind::directory : SimPathKind::file;
        }
        if (!found.empty()) {
            current += "/" + found;
        } else if (create_missing) {
            current += "/" + parts[i];
            kind = SimPathKind::missing;
        } else {
            return SimPathKind::missing;
        }
    }
    *real_path = current;
    return kind;
}

bool sim_resolve(const char* windows_path, std::string* real_path, bool create_missing)
{
    SimPathKind kind = sim_path_kind(windows_path, real_path, create_missing);
    return kind == SimPathKind::file || kind == SimPathKind::directory ||
           (create_missing && kind == SimPathKind::missing);
}

bool sim_put_file(const std::string& relative_path, const std::string& source_path)
{
    sim_forget_folder_listings();
    std::string current = sim.game_dir;
    std::vector<std::string> parts = split_components(relative_path);
    if (parts.empty()) return false;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        std::string found;
        if (find_component(current, parts[i], &found)) {
            current += "/" + found;
        } else {
            current += "/" + parts[i];
            if (::mkdir(current.c_str(), 0755) != 0) return false;
        }
    }
    std::string found;
    current += "/" + (find_component(current, parts.back(), &found) ? found : parts.back());

    std::FILE* out = std::fopen(current.c_str(), "wb");
    if (!out) return false;
    bool ok = true;
    if (!source_path.empty()) {
        std::FILE* in = std::fopen(source_path.c_str(), "rb");
        if (!in) {
            ok = false;
        } else {
            char block[65536];
            std::size_t n;
            while ((n = std::fread(block, 1, sizeof block, in)) > 0)
                if (std::fwrite(block, 1, n, out) != n) ok = false;
            std::fclose(in);
        }
    }
    if (std::fclose(out) != 0) ok = false;
    return ok;
}

bool sim_remove_file(const std::string& relative_path)
{
    std::string real;
    if (!sim_resolve((sim.windows_dir + relative_path).c_str(), &real)) return false;
    sim_forget_folder_listings();
    return std::remove(real.c_str()) == 0;
}
