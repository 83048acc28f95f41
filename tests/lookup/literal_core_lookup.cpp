// The lookup's entry points as they were before the lookups walked each tree
// once, for soundtether-sim-literal: the simulator linked with the
// name-by-name search in place of the walking one. A dispatch's beginning
// and end mean nothing to it.
#include <string>

#include "literal_search.h"
#include "lookup/code_folder_walk.h"
#include "lookup/sound_folders.h"
#include "lookup/stage_lookups.h"
#include "lookup/track_search.h"
#include "platform/platform.h"
#include "runtime/mission_mix.h"
#include "runtime/runtime_state.h"
#include "runtime/text.h"

int find_stage_track(std::int32_t stage, const char* suffix, const char* settled_code, char* primary, char* secondary)
{
    return literal::find_stage_track(stage, suffix, settled_code, primary, secondary);
}

int find_track(std::int32_t stage, const char* name, const char* settled_code, char* out)
{
    return literal::find_track(stage, name, settled_code, out);
}

int find_track_for_code(std::int32_t stage, const char* code, const char* name, char* out)
{
    return literal::find_track_for_code(stage, code, name, out);
}

int find_file_in_tree(const char* folder, const char* name, char* out, int depth)
{
    return literal::find_file_in_tree(folder, name, out, depth);
}

void begin_stage_lookups(std::int32_t) {}

void end_stage_lookups() {}

// The mission's folder as the file system answers it: no walk here notes it.
void see_code_folders(const char* code, FolderSeen* seen)
{
    *seen = FolderSeen{};
    seen->known = 1;
    for (const char* root : kSoundRoots) {
        std::string folder = std::string(runtime.paths.module_dir) + root + code + "\\";
        const std::uint32_t attributes = os_file_attributes(folder.c_str());
        if (attributes == kOsInvalidAttributes || (attributes & kOsAttributeDirectory) == 0) continue;
        seen->has_folder = 1;
        const std::string path = folder + kMissionMixFileName;
        const std::uint32_t file = os_file_attributes(path.c_str());
        if (file != kOsInvalidAttributes && (file & kOsAttributeDirectory) == 0 && path.size() < kTrackPathCapacity) {
            seen->has_mix = 1;
            copy_text(seen->mix_path, kTrackPathCapacity, path.c_str());
        }
        return;
    }
}
