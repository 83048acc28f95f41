#include "runtime/process_paths.h"

#include "platform/platform.h"
#include "runtime/text.h"

char module_dir[kModuleDirCapacity];
char ini_path[kFilePathCapacity];
char log_path[kFilePathCapacity];

namespace {

void build_file_path(char* out, const char* file_name)
{
    copy_text(out, kFilePathCapacity, module_dir);
    // The name goes only where it fits whole enough to be useful; a folder
    // that already fills the buffer keeps its cut form.
    if (text_length(out) <= kFilePathCapacity - 2) append_text(out, kFilePathCapacity, file_name);
}

}  // namespace

void build_process_paths()
{
    module_dir[0] = '\0';
    os_module_path(module_dir, kModuleDirCapacity);
    module_dir[kModuleDirCapacity - 1] = '\0';
    // Keep everything up to and including the last separator; a path with
    // none stays whole.
    for (int i = static_cast<int>(text_length(module_dir)) - 1; i >= 0; --i) {
        if (module_dir[i] == '\\' || module_dir[i] == '/') {
            module_dir[i + 1] = '\0';
            break;
        }
    }
    build_file_path(ini_path, "KAVRI_SoundTether.ini");
    build_file_path(log_path, "KAVRI_SoundTether.log");
}

void reset_process_paths()
{
    module_dir[0] = '\0';
    ini_path[0] = '\0';
    log_path[0] = '\0';
}
