// Random sound folders for the differential tests: every shape the search
// order cares about, drawn from a seed so a failure can be replayed. Paths
// are relative to the game folder, with / as separator.
//
// Files carry the stage numbers and names a lookup asks for, with and
// without prefixes, in any letter case, in the code folder or up to three
// subfolders down, under any of the five roots and three codes; near misses
// (other stages, other extensions) and folders that a search must skip or
// must not take for a file (dot folders, directories named like cues) come
// too. With long names, subfolder names run to 250 characters, so that with
// a long game folder some paths reach the 739-character limit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

// Every name a stage is looked up by, as the dispatch asks them.
extern const std::vector<std::string> kStageNames;

// The codes the trees are made for; the lookups ask these and others.
extern const std::vector<std::string> kTreeCodes;

class RandomTree {
public:
    // room: with long names, the characters a path may have after the game
    // folder before it reaches the limit (739 less the game folder's length).
    RandomTree(unsigned seed, bool long_names, int room);

    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
    bool chance(double p) { return std::bernoulli_distribution(p)(rng_); }
    template <typename T>
    const T& one_of(const std::vector<T>& items)
    {
        return items[static_cast<std::size_t>(pick(static_cast<int>(items.size())))];
    }

    // A code folder: root and code, each spelt in some letter case.
    std::string code_folder();
    // A code folder and zero to three subfolders below it.
    std::string folder();
    // A file a lookup may ask for (or a near miss) in some folder.
    std::string cue_file();
    // A stage number a lookup asks for.
    std::int32_t stage();
    // A name after the stage number, as a lookup asks it.
    const std::string& name();

    // A code that names no folder an ordinary lookup would search: one long
    // enough that the code folder's paths reach the limit (long names only).
    std::string long_code() const { return long_code_; }

private:
    std::string spelled(const std::string& text);  // in some letter case
    // A folder for a file whose name has name_length characters; *top says
    // whether it is a code folder with the long code.
    std::string folder_for(std::size_t name_length, bool* long_top);
    std::string subfolder(std::size_t path_length, std::size_t name_length);
    std::mt19937 rng_;
    bool long_names_;
    int room_;
    std::string long_code_;
    std::string fresh_file_name();
    // Each tree draws from a few roots, codes, stages, names, folders and
    // file names, so that one name lies in several places and the search
    // order decides.
    std::vector<std::string> roots_, codes_, stages_, names_, subfolders_, file_names_;
};
