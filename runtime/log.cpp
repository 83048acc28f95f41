#include "runtime/log.h"

#include "platform/platform.h"
#include "runtime/process_paths.h"
#include "runtime/runtime_state.h"
#include "runtime/text.h"

void log_line(const char* text)
{
    // The length scan stops at 900, which is also the cut of the line.
    os_append_line(runtime.paths.log_path, text ? text : "", text_length(text));
}

void log_pair(const char* prefix, const char* text)
{
    char line[kLogComposeCapacity];
    copy_text(line, sizeof line, prefix);
    append_text(line, sizeof line, text);
    log_line(line);
}
