/*
 * Folds, compares, globs and splits names byte by byte without keeping any state. Equality and
 * glob matching go through the same fold, so they agree on which letters are the same, while
 * splitting keeps the case it was given.
 */
#include "platform/sim/sim_names.h"

#include <cstring>

std::string sim_fold_name(std::string_view name)
{
    std::string folded(name);
    for (char& c : folded) c = sim_fold_char(c);
    return folded;
}

bool sim_names_equal(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (sim_fold_char(a[i]) != sim_fold_char(b[i])) return false;
    return true;
}

bool sim_glob_match(const char* pattern, const char* name)
{
    // "*" is what nearly every listing asks for.
    if (pattern[0] == '*' && pattern[1] == '\0') return true;
    // Iterative match with one backtrack point for the last star.
    const char* star = nullptr;
    const char* resume = nullptr;
    while (*name != '\0') {
        if (*pattern == '*') {
            star = pattern++;
            resume = name;
        } else if (*pattern != '\0' && (*pattern == '?' || sim_fold_char(*pattern) == sim_fold_char(*name))) {
            ++pattern;
            ++name;
        } else if (star) {
            // On a mismatch the last star takes one more byte and the rest of the pattern starts
            // over: "*.wav" on "a.b.wav" pairs the first dot, fails at 'b', then matches from the
            // second dot.
            pattern = star + 1;
            name = ++resume;
        } else {
            return false;
        }
    }
    while (*pattern == '*') ++pattern;
    return *pattern == '\0';
}

std::vector<std::string> sim_split_path(const std::string& path, const char* separators)
{
    std::vector<std::string> parts;
    std::string part;
    for (char c : path) {
        // strchr also finds the terminator, so without the first test a null byte would cut the
        // path.
        if (c != '\0' && std::strchr(separators, c)) {
            if (!part.empty()) parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.empty()) parts.push_back(part);
    return parts;
}
