// The game's text (paths and log lines are Windows-1252) written into the
// simulator's pictures and pages: as UTF-8, escaped for XML or HTML, or as a
// JSON string.
#pragma once

#include <string>

// Escaped for XML and HTML text and attributes; control characters, which
// XML 1.0 cannot hold, become U+FFFD (a line break stays).
std::string xml_text(const std::string& ansi);

// A quoted JSON string, safe inside an HTML <script> element ("</" and
// "<!--" never appear in it).
std::string json_text(const std::string& ansi);
