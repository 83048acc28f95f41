// What the plugin will do with every file of a mission's sound folder,
// learnt by running the plugin's own code against the folder in the
// simulated world: the INI read as the plugin reads it, each cue looked up as
// the plugin looks it up, each file started on a channel as the plugin starts
// it (so the route is the plugin's choice and the simulated Windows' answer),
// each stage dispatched as the plugin dispatches it. The folder and its log
// are left untouched.
//
// Its parts: check_ini (the plugin loaded, the INI as written), check_names
// (how each name reads), check_routes (how each file plays), check_stages and
// stage_loudness (each stage dispatched, and how its cues sound together),
// check_findings (what it finds) and check_report (the findings as text).
#pragma once

#include <string>

#include "tools/check/check_findings.h"

// The mission code from a command-line argument: five letters or digits,
// optionally after "SD/" or "SD\" as the game spells it. False when it is
// none.
bool parse_mission_code(const std::string& text, std::string* code);

// Checks the sound folder of `code` under game_dir. False, with the reason,
// when game_dir is not a folder.
bool check_folder(const std::string& game_dir, const std::string& code, FolderCheck* out, std::string* error,
                  const CheckOptions& options = CheckOptions{});
