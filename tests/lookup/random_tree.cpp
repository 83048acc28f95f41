/*
 * Builds random paths from one seed. The constructor first draws small pools of roots, codes,
 * stages, names, subfolders and file names; the later calls combine entries of those pools, mixed
 * with some from the full lists. Every draw takes the next number of the one generator, so a run
 * repeats only with the same seed, the same arguments and the same order of calls. Nothing here
 * touches the disk: the caller gets text and creates the files.
 */
#include "random_tree.h"

#include <algorithm>
#include <cctype>

const std::vector<std::string> kStageNames = {
    "_.mp3",      "_.wav",    "_loop.mp3", "_loop.wav",   ".mp3",      ".wav",          "_voice.mp3",
    "_voice.wav", "_sfx.mp3", "_sfx.wav",  "_amb.mp3",    "_amb.wav",  "_amb_loop.mp3", "_amb_loop.wav",
    "_stopall",   "_stop",    "_fadeout",  "_voice_stop", "_sfx_stop", "_amb_stop",
};

const std::vector<std::string> kTreeCodes = {"AB12x", "KAVRI", "Zz9Zz"};

namespace {

constexpr int kLimit = 739;  // characters of a path

const std::vector<std::string> kRoots = {
    "userfiles/SD", "GTA San Andreas User Files/SD", "SD", "userfiles/GTA San Andreas User Files/SD", "CLEO/SD",
};

// The empty prefix stands three times among nine entries, so a third of the draws give a name
// without prefix.
const std::vector<std::string> kPrefixes = {"", "", "", "ST73_", "STD_", "STD", "st73_", "Std_", "std"};

// Stage texts in file names: the asked ones, and near misses.
const std::vector<std::string> kFileStages = {"1", "2", "3", "1", "2", "3", "0", "13", "03"};

const std::vector<std::string> kNearMisses = {".txt", "_.mp3.bak", "_x.mp3", "_stopall.txt", "_", "_loop"};

const std::vector<std::string> kSubfolders = {"a",  "b",      "Music",  "sub dir", ".hidden",
                                              ".x", "3_.mp3", "1_stop", "2_.WAV"};

// Draws without replacement: a shuffled copy is cut to its first n items, so no position of the
// list is taken twice.
template <typename T>
std::vector<T> some_of(std::mt19937& rng, const std::vector<T>& items, int least, int most)
{
    std::vector<T> shuffled = items;
    std::shuffle(shuffled.begin(), shuffled.end(), rng);
    const int n = std::uniform_int_distribution<int>(least, most)(rng);
    // The cap keeps resize from growing the list with empty strings when most exceeds the number
    // of items.
    shuffled.resize(static_cast<std::size_t>(std::min<int>(n, static_cast<int>(shuffled.size()))));
    return shuffled;
}

}  // namespace

// The order matters: fresh_file_name draws from stages_ and names_, so both must be filled before
// the loop that makes the file names.
RandomTree::RandomTree(unsigned seed, bool long_names, int room) : rng_(seed), long_names_(long_names), room_(room)
{
    roots_ = some_of(rng_, kRoots, 1, 3);
    codes_ = some_of(rng_, kTreeCodes, 1, 2);
    stages_ = some_of(rng_, std::vector<std::string>{"1", "2", "3"}, 1, 2);
    names_ = some_of(rng_, kStageNames, 3, 7);
    subfolders_ = some_of(rng_, kSubfolders, 2, 5);
    const int file_names = 3 + pick(6);
    for (int i = 0; i < file_names; ++i) file_names_.push_back(fresh_file_name());
    if (long_names_) {
        // Its code folder's paths reach the limit: 40 is the longest root.
        const int length = std::max(8, std::min(250, room_ - 40 - 1 - 12 + pick(16)));
        // With room 100 the length falls between 47 and 62; it is held within 8 and 250 for any
        // room. The code joins codes_, so ordinary draws meet it too.
        long_code_ = std::string(static_cast<std::size_t>(length), 'C');
        codes_.push_back(long_code_);
    }
}

std::string RandomTree::spelled(const std::string& text)
{
    if (!chance(0.25)) return text;
    std::string out = text;
    for (char& c : out) {
        // toupper and tolower are undefined for negative values, hence the cast to unsigned char.
        if (chance(0.5)) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        else c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

std::string RandomTree::subfolder(std::size_t path_length, std::size_t name_length)
{
    if (long_names_ && chance(0.6)) {
        // A name that brings game folder + path + "\" + it + "\" + the file's
        // name to 738 or 739 characters: the last length searched, and the
        // first one not.
        const int game_folder = kLimit - room_;
        // With room 600 the game folder takes 139; after a path of 400 and for a name of 6, left
        // is 191 or 192, and 139 + 400 + 1 + 191 + 1 + 6 = 738.
        const int left = kLimit - 1 + pick(2) - game_folder - static_cast<int>(path_length) - 2 -
                         static_cast<int>(name_length);
        if (left >= 1 && left <= 250) return std::string(static_cast<std::size_t>(left), 'L');
    }
    return one_of(subfolders_);
}

std::string RandomTree::code_folder()
{
    return spelled(one_of(roots_)) + "/" + spelled(one_of(codes_));
}

std::string RandomTree::folder_for(std::size_t name_length, bool* long_top)
{
    const std::string code = one_of(codes_);
    std::string path = spelled(one_of(roots_)) + "/" + spelled(code);
    // Depth 0 comes up in 7 of 16 draws (1/4 + 3/4 * 1/4), depths 1, 2 and 3 in 3 of 16 each.
    const int depth = pick(4) == 0 ? 0 : pick(4);
    for (int i = 0; i < depth; ++i) path += "/" + subfolder(path.size(), name_length);
    *long_top = depth == 0 && code == long_code_;
    return path;
}

std::string RandomTree::folder()
{
    bool long_top = false;
    return folder_for(static_cast<std::size_t>(6 + pick(15)), &long_top);
}

std::string RandomTree::fresh_file_name()
{
    const std::string name = chance(0.15) ? one_of(kNearMisses) : one_of(names_);
    const std::string stage = chance(0.8) ? one_of(stages_) : one_of(kFileStages);
    return spelled(one_of(kPrefixes) + stage + name);
}

std::string RandomTree::cue_file()
{
    std::string name = chance(0.7) ? one_of(file_names_) : fresh_file_name();
    bool long_top = false;
    const std::string path = folder_for(name.size(), &long_top);
    // Where code folder + name would be cut at the limit, a file named like
    // the cut name: a search that cut its paths would take it for the cue.
    const int room_for_name = room_ - static_cast<int>(path.size()) - 1;
    // With room 100 and a path of 90, 9 characters are left, so "STD_3_loop.mp3" becomes
    // "STD_3_loo".
    if (long_top && room_for_name >= 1 && static_cast<std::size_t>(room_for_name) < name.size() && chance(0.5))
        name.resize(static_cast<std::size_t>(room_for_name));
    return path + "/" + name;
}

std::int32_t RandomTree::stage()
{
    static const std::vector<std::int32_t> others = {1, 2, 3, 0, -4};
    // stoi cannot throw here, as stages_ holds only "1", "2" and "3".
    return chance(0.8) ? std::stoi(one_of(stages_)) : one_of(others);
}

const std::string& RandomTree::name()
{
    return chance(0.8) ? one_of(names_) : one_of(kStageNames);
}
