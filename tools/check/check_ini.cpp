// The plugin loaded for a check: its INI read as the plugin reads it, and
// what the INI's text hides from the plugin.
#include "tools/check/check_ini.h"

#include <cstring>
#include <set>

#include "lookup/track_search.h"
#include "platform/sim/sim_audio_file.h"
#include "platform/sim/sim_disk.h"
#include "platform/sim/sim_faults.h"
#include "platform/sim/sim_folders.h"
#include "platform/sim/sim_world.h"
#include "runtime/process_paths.h"
#include "runtime/runtime_state.h"
#include "runtime/settings.h"
#include "runtime/text.h"
#include "tools/replay/core_attach.h"
#include "tracking/game_state.h"
#include "tracking/tracking_state.h"
#include "worker/worker.h"

namespace {

constexpr const char* kExePath = "C:\\Games\\GTA San Andreas\\gta_sa.exe";

// What the INI's text hides from the plugin: a UTF-8 byte-order mark glued
// to the first section's name (that section's keys are never found), and a
// note written after a text value (it becomes part of the value). Returns
// the text keys whose value holds such a note.
std::set<std::string> read_ini_as_written(const std::string& real_path, std::vector<std::string>* notes)
{
    std::set<std::string> commented;
    std::vector<std::uint8_t> bytes;
    if (!sim_read_real_file(real_path, &bytes)) return commented;
    const std::string text(bytes.begin(), bytes.end());
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        std::size_t eol = text.find('\n');
        std::string first = text.substr(3, eol == std::string::npos ? std::string::npos : eol - 3);
        const std::size_t close = first.find(']');
        if (!first.empty() && first[0] == '[' && close != std::string::npos) {
            std::string keys;
            for (std::size_t at = eol; at != std::string::npos && at + 1 < text.size();) {
                const std::size_t next = text.find('\n', at + 1);
                std::string line = text.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1);
                at = next;
                const std::size_t start = line.find_first_not_of(" \t\r");
                if (start == std::string::npos || line[start] == ';') continue;
                if (line[start] == '[') break;
                const std::size_t eq = line.find('=');
                if (eq == std::string::npos) continue;
                std::string key = line.substr(start, eq - start);
                key.erase(key.find_last_not_of(" \t") + 1);
                keys += (keys.empty() ? "" : ", ") + key;
            }
            notes->push_back(
                "KAVRI_SoundTether.ini begins with a UTF-8 byte-order mark: the plugin never sees its first section, " +
                first.substr(0, close + 1) + ", so " +
                (keys.empty() ? std::string("its keys keep") : "its keys (" + keys + ") keep") +
                " their defaults; save the file without the mark (ANSI, or UTF-8 without BOM)");
        }
    }
    for (const char* key : {"Code", "FallbackCode"}) {
        const char* value = std::string(key) == "Code" ? settings.Code : settings.FallbackCode;
        const char* mark = std::strpbrk(value, ";#");
        if (!mark) continue;
        commented.insert(key);
        notes->push_back(std::string("the INI's ") + key + "=" + value +
                         " holds a note after the value: the plugin reads "
                         "the whole text up to 7 characters, '" +
                         value + "', as the " + key +
                         ", never the word before the note; put the note on a line of its own");
    }
    return commented;
}

// What the settings do to the mission's code, and the line that sums them up.
void note_settings(const std::string& code, const std::set<std::string>& commented, FolderCheck* check)
{
    char live[8] = "";
    if (text_equal(settings.Code, "AUTO") && !read_mission_code(live))
        check->notes.push_back("the plugin refuses the code " + code +
                               " as the game reports it; FallbackCode's folder is used");
    if (!text_equal(settings.Code, "AUTO")) {
        if (is_mission_code(settings.Code)) {
            if (code != settings.Code)
                check->notes.push_back(std::string("the INI sets Code=") + settings.Code +
                                       ": that folder is used, whatever the mission's code");
        } else if (!commented.count("Code")) {
            check->notes.push_back(std::string("the INI's Code=") + settings.Code +
                                   " is neither AUTO nor five letters or digits: the plugin finds no file at all");
        }
    }
    if (!settings.AutoPlay) check->notes.push_back("AutoPlay=0: no stage starts its cues (F10 still previews)");
    check->settings_line = std::string("Code=") + settings.Code + " FallbackCode=" + settings.FallbackCode +
                           " PreferWav=" + std::to_string(settings.PreferWav) +
                           " PlainNumbersAsOneShots=" + std::to_string(settings.PlainNumbersAsOneShots) +
                           " QueueNarration=" + std::to_string(settings.QueueNarration);
}

}  // namespace

// The plugin, loaded in a simulated game whose mission carries the code;
// its log goes nowhere, so the author's log stays as it is.
void load_plugin(const std::string& game_dir, const std::string& code, FolderCheck* check)
{
    sim_reset(game_dir, kExePath, 1000000);
    // Nothing changes the folder while it is checked: each folder is listed
    // from the disk once.
    sim_keep_folder_listings(true);
    sim_attach_core();
    reset_process_state();
    build_process_paths();
    sim_fail(SimFault::log);
    std::string ini_real;
    check->ini_found = sim_path_kind(runtime.paths.ini_path, &ini_real) == SimPathKind::file;
    load_settings();
    const std::set<std::string> commented = check->ini_found ? read_ini_as_written(ini_real, &check->notes)
                                                             : std::set<std::string>{};
    sim_set_code_text(static_cast<std::uint32_t>(settings.CodeGlobal), "SD/" + code);
    note_settings(code, commented, check);
}

// The codes the lookup searches, in order, as find_track chooses them.
std::vector<std::string> codes_to_search()
{
    char codes[2][kCodeCapacity];
    const int count = searched_codes(tracking.tracker.settled_code, codes[0], codes[1]);
    return std::vector<std::string>(codes, codes + count);
}
