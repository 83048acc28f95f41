// The plain-text log beside the game: one CR LF line per message, appended,
// never truncated. The file is opened and closed for every line, so other
// programs can read, copy or delete it between lines; a line that cannot be
// written is dropped silently.
#pragma once

#include <cstdint>

// Longest text written on one line; the rest is cut.
constexpr std::uint32_t kLogLineLimit = 900;
// Capacity of the buffers in which messages are composed.
constexpr std::uint32_t kLogComposeCapacity = 920;

// Writes one line. A null text writes an empty line.
void log_line(const char* text);

// Writes prefix followed by text, composed in a 920-byte buffer.
void log_pair(const char* prefix, const char* text);
