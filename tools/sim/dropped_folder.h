// A folder dropped onto soundtether-sim (its only argument): a mission's code
// folder, or a game folder with code folders under its sound roots. Each
// code is checked, the report printed and written beside the folder, and
// each code's mission report page written there too.
#pragma once

#include <string>
#include <vector>

// Where a dropped folder leads: the game folder and the codes to check.
struct DroppedFolder {
    std::string game_dir;
    std::vector<std::string> codes;  // in the order the roots are searched, each once
    std::string report_path;         // beside the dropped folder
    std::string beside;              // the folder that holds the dropped one, with a separator at its end
};

// False (with the reason) when the folder is neither a code folder under a
// sound root nor a game folder with a code folder under one.
bool read_dropped_folder(const std::string& folder, DroppedFolder* out, std::string* error);

// Checks every code, prints the report and writes it to report_path, then
// plays each code's folder through into its mission report page,
// CODE-report.html beside the dropped folder. Exit status as check's: 0
// every file plays, 1 some never will, 2 the text report could not be
// written.
int check_dropped_folder(const DroppedFolder& dropped);
