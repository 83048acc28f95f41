/*
 * Replaces a file with a byte string and reports a failure as a labelled message.
 */
#include "tools/render/output_file.h"

#include <cstdio>

bool write_output(const std::string& path, const std::string& bytes, const char* label, std::string* error)
{
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) {
        *error = std::string(label) + ": cannot write '" + path + "'";
        return false;
    }
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    // fclose stands first so that it runs even after a short write; its flush can fail too.
    ok = std::fclose(out) == 0 && ok;
    if (!ok) *error = std::string(label) + ": writing '" + path + "' failed";
    return ok;
}
