// An output file of the simulator (a picture, a page) written whole.
#pragma once

#include <string>

// Writes bytes to path. False, with "<label>: cannot write '<path>'" or
// "<label>: writing '<path>' failed" in error (label: what the caller names
// the file by), when it cannot.
bool write_output(const std::string& path, const std::string& bytes, const char* label, std::string* error);
