// How a file's name and place read to the plugin's lookup, and the name an
// author most likely meant when it reads as none.
#include "tools/check/check_names.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "lookup/cue_identity.h"
#include "lookup/track_search.h"
#include "platform/sim/sim_disk.h"
#include "platform/sim/sim_world.h"
#include "runtime/settings.h"

namespace {

constexpr std::int64_t kMaxStage = 16384;

std::string plain_number_kind()
{
    return settings.PlainNumbersAsOneShots ? "narration one-shot" : "music once";
}

// Edits (insert, delete, replace) from one text to another, ignoring case.
std::size_t edit_distance(const std::string& from, const std::string& to)
{
    const std::string a = lower_ascii(from), b = lower_ascii(to);
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t k = 0; k <= b.size(); ++k) row[k] = k;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t k = 1; k <= b.size(); ++k) {
            const std::size_t above = row[k];
            row[k] = std::min({row[k] + 1, row[k - 1] + 1, diagonal + (a[i - 1] == b[k - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// The cue name an author most likely meant: within two edits, and within
// half its own length (so that "_b" is not taken for "_"). Null when none.
const CueName* nearest_cue(const std::string& written)
{
    const CueName* best = nullptr;
    std::size_t best_distance = 3;
    for (const CueName& c : kCueVocabulary) {
        const std::size_t d = edit_distance(written, c.suffix);
        if (d < best_distance && d * 2 <= std::strlen(c.suffix)) {
            best = &c;
            best_distance = d;
        }
    }
    return best;
}

}  // namespace

std::string lower_ascii(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return text;
}

std::string kind_of(const CueName& cue)
{
    return cue.kind == CueKind::plain_number ? plain_number_kind() : cue.label;
}

// The relative path of a real path under the game folder, with '/'.
std::string relative_of(const std::string& real_path)
{
    const std::string base = sim.game_dir + "/";
    return real_path.compare(0, base.size(), base) == 0 ? real_path.substr(base.size()) : real_path;
}

std::string real_of(const std::string& windows_path)
{
    std::string real;
    return sim_resolve(windows_path.c_str(), &real) ? real : std::string();
}

// Paths in the order an author counts: a run of digits compares by its
// value (2_.mp3 before 10_.mp3), everything else byte by byte.
bool natural_less(const std::string& a, const std::string& b)
{
    std::size_t i = 0, k = 0;
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    while (i < a.size() && k < b.size()) {
        if (digit(a[i]) && digit(b[k])) {
            std::size_t i_end = i, k_end = k;
            while (i_end < a.size() && digit(a[i_end])) ++i_end;
            while (k_end < b.size() && digit(b[k_end])) ++k_end;
            // Leading zeros aside, the longer run is the larger number.
            std::size_t i_zero = i, k_zero = k;
            while (i_zero + 1 < i_end && a[i_zero] == '0') ++i_zero;
            while (k_zero + 1 < k_end && b[k_zero] == '0') ++k_zero;
            const std::string x = a.substr(i_zero, i_end - i_zero), y = b.substr(k_zero, k_end - k_zero);
            if (x.size() != y.size()) return x.size() < y.size();
            if (x != y) return x < y;
            if (i_end - i != k_end - k) return i_end - i < k_end - k;
            i = i_end;
            k = k_end;
        } else {
            if (a[i] != b[k]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[k]);
            ++i;
            ++k;
        }
    }
    return a.size() - i < b.size() - k;
}

ParsedName parse_name(const std::string& name)
{
    ParsedName p;
    const std::size_t at = static_cast<std::size_t>(strip_prefix(name.c_str()) - name.c_str());
    // The prefix as the lookup spells it.
    for (const char* prefix : kNamePrefixes)
        if (at != 0 && std::strlen(prefix) == at) p.prefix = prefix;
    std::size_t end = at;
    while (end < name.size() && name[end] >= '0' && name[end] <= '9') ++end;
    p.stage_text = name.substr(at, end - at);
    p.rest = name.substr(end);
    return p;
}

int prefix_order(const std::string& prefix)
{
    for (unsigned i = 0; i < kNamePrefixCount; ++i)
        if (prefix == kNamePrefixes[i]) return static_cast<int>(i);
    return static_cast<int>(kNamePrefixCount);
}

// The stage number the name gives, when the plugin ever asks for it.
void read_stage(const ParsedName& name, CheckedFile* f)
{
    if (name.stage_text.empty()) {
        f->problems.push_back("no stage number: a cue file is named [prefix]<stage><cue>, such as 3_.mp3");
    } else if (name.stage_text.size() > 1 && name.stage_text[0] == '0') {
        f->problems.push_back("the stage number has a leading zero: the plugin asks for " +
                              std::to_string(std::strtoll(name.stage_text.c_str(), nullptr, 10)) + ", never " +
                              name.stage_text);
    } else if (name.stage_text.size() > 5 || std::strtoll(name.stage_text.c_str(), nullptr, 10) > kMaxStage ||
               name.stage_text == "0") {
        f->problems.push_back("stage " + name.stage_text + " is outside 1-16384: no objective reaches it");
    } else {
        f->stage = std::strtoll(name.stage_text.c_str(), nullptr, 10);
    }
}

// The cue the rest of the name gives, when it is one the plugin asks for
// with the extension it asks for; else why not, and the name it was
// probably meant to have.
void read_cue(const ParsedName& name, CheckedFile* f)
{
    if (name.stage_text.empty()) return;
    const std::size_t dot = name.rest.find('.');
    const std::string base = name.rest.substr(0, dot);
    const std::string extension = dot == std::string::npos ? "" : lower_ascii(name.rest.substr(dot));
    const CueName* cue = find_cue_name(base.c_str());
    if (!cue) {
        std::string problem = "'" + name.rest + "' after the stage number is no cue name the plugin asks for";
        if (const CueName* meant = nearest_cue(base)) {
            const bool sound = extension == ".mp3" || extension == ".wav";
            if (meant->marker || sound) {
                f->rename_to = name.prefix + name.stage_text + meant->suffix + (meant->marker ? "" : extension);
                problem += ": did you mean " + std::string(meant->suffix) + "? rename it to " + f->rename_to;
            }
        }
        f->problems.push_back(problem);
    } else if (cue->marker && dot != std::string::npos) {
        f->problems.push_back(std::string("a marker has no extension: the plugin asks for <stage>") + cue->suffix +
                              ", never this name");
    } else if (!cue->marker && extension != ".mp3" && extension != ".wav") {
        f->problems.push_back(extension.empty()
                                  ? std::string("no extension: a sound cue ends in .mp3 or .wav")
                                  : "the extension " + extension + " is never played: only .mp3 and .wav are");
    } else {
        f->named = true;
        f->cue = cue->suffix;
        f->kind = kind_of(*cue);
        f->marker = cue->marker;
    }
}
