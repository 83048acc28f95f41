#include "runtime/process_paths.h"

#include "platform/platform.h"
#include "runtime/runtime_state.h"
#include "runtime/text.h"

namespace {

void build_file_path(char* out, const char* file_name)
{
    copy_text(out, kFilePathCapacity, runtime.paths.module_dir);
    // The name goes only where it fits whole enough to be useful; a folder
    // that already fills the buffer keeps its cut form.
    if (text_length(out) <= kFilePathCapacity - 2) append_text(out, kFilePathCapacity, file_name);
}

}  // namespace

void build_process_paths()
{
    runtime.paths.module_dir[0] = '\0';
    os_module_path(runtime.paths.module_dir, kModuleDirCapacity);
    runtime.paths.module_dir[kModuleDirCapacity - 1] = '\0';
    // Keep everything up to and including the last separator; a path with
    // none stays whole.
    for (int i = static_cast<int>(text_length(runtime.paths.module_dir)) - 1; i >= 0; --i) {
        if (runtime.paths.module_dir[i] == '\\' || runtime.paths.module_dir[i] == '/') {
            runtime.paths.module_dir[i + 1] = '\0';
            break;
        }
    }
    build_file_path(runtime.paths.ini_path, "KAVRI_SoundTether.ini");
    build_file_path(runtime.paths.log_path, "KAVRI_SoundTether.log");
}
