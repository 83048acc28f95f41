// The check of a sound folder (folder_check.h) written for an author: as text
// to read, or as one JSON object for other tools.
#pragma once

#include <string>

#include "tools/check/check_findings.h"

std::string check_report_text(const FolderCheck& check);

// One object: the code, the codes searched, the settings, the folders, a
// "files" array (per file at least path, stage, cue, route, plays, problems,
// warnings and rename_to; a measured file its loudness too: lufs, lra and
// true_peak_dbtp, null where not measured), a "stages" array (per stage what
// each cue kind resolves to, beyond_mission and warnings) and, when the
// mission's objectives were given, a "mission" object (objectives,
// first_stage, offset, stages_without_sound).
std::string check_report_json(const FolderCheck& check);
