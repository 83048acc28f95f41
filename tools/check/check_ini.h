// The plugin loaded for a check, in a simulated world of its own: its INI
// read as the plugin reads it, and what the INI's text hides from the plugin.
#pragma once

#include <string>
#include <vector>

#include "tools/check/check_findings.h"

// Loads the plugin in a simulated game whose mission carries the code (its
// log goes nowhere, so the author's log stays as it is), and notes what the
// settings do to the code and what the INI's text hides (check->notes).
void load_plugin(const std::string& game_dir, const std::string& code, FolderCheck* check);

// The codes the lookup searches, in order, as find_track chooses them.
std::vector<std::string> codes_to_search();
