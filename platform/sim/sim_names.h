// Names as Windows compares them: ASCII letters without regard to case,
// every other byte as it is. The one fold of the simulated platform.
#pragma once

#include <string>
#include <string_view>
#include <vector>

constexpr char sim_fold_char(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

// Lower-case ASCII form of a name.
std::string sim_fold_name(std::string_view name);

// Whether two names are the same without regard to case.
bool sim_names_equal(std::string_view a, std::string_view b);

// Glob match of a whole name against a pattern with * and ?, ignoring case.
bool sim_glob_match(const char* pattern, const char* name);

// The non-empty components of a path, cut at any of the separators.
std::vector<std::string> sim_split_path(const std::string& path, const char* separators);
