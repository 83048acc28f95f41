#include "lookup/sound_folders.h"

#include "platform/platform.h"
#include "runtime/text.h"

int find_file_in_tree(const char* folder, const char* name, char* out, int depth)
{
    char path[kTrackPathCapacity];
    copy_text(path, kTrackPathCapacity, folder);
    append_text(path, kTrackPathCapacity, name);
    const std::uint32_t attributes = os_file_attributes(path);
    // A directory bearing the name is no match; it is entered below like any other.
    if (attributes != kOsInvalidAttributes && (attributes & kOsAttributeDirectory) == 0) {
        copy_text(out, kTrackPathCapacity, path);
        return 1;
    }
    if (depth <= 0) return 0;

    char pattern[kTrackPathCapacity];
    copy_text(pattern, kTrackPathCapacity, folder);
    append_text(pattern, kTrackPathCapacity, "*");
    OsDirEntry entry;
    const OsHandle find = os_find_first(pattern, &entry);
    if (find == kNoHandle) return 0;

    const std::uint32_t name_length = text_length(name);
    char sub[kTrackPathCapacity];
    do {
        if ((entry.attributes & kOsAttributeDirectory) == 0) continue;
        // Skips "." and ".." and every hidden-by-convention folder.
        if (entry.name[0] == '.') continue;
        copy_text(sub, kTrackPathCapacity, folder);
        append_text(sub, kTrackPathCapacity, entry.name);
        append_text(sub, kTrackPathCapacity, "\\");
        // The file's whole path must fit its buffer, or a cut path could
        // name some other file.
        if (text_length(sub) + name_length >= kTrackPathCapacity - 1) continue;
        if (find_file_in_tree(sub, name, out, depth - 1)) {
            os_find_close(find);
            return 1;
        }
    } while (os_find_next(find, &entry));
    os_find_close(find);
    return 0;
}
