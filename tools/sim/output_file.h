// An output file of the simulator (a picture, a page) written whole.
#pragma once

#include <string>

// Writes bytes to path. False, with "<option>: cannot write '<path>'" or
// "<option>: writing '<path>' failed" in error, when it cannot.
bool write_output(const std::string& path, const std::string& bytes, const char* option, std::string* error);
