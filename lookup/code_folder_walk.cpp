#include "lookup/code_folder_walk.h"

#include "platform/platform.h"
#include "runtime/mission_mix.h"
#include "runtime/process_paths.h"
#include "runtime/runtime_state.h"
#include "runtime/text.h"

namespace {

constexpr unsigned kPrefixCount = kNamePrefixCount;

constexpr unsigned kStageTextCapacity = 16;
constexpr unsigned kPlainCandidateCapacity = 80;
constexpr unsigned kPrefixedCandidateCapacity = 100;

// In a folder whose subfolders are not searched, the walk asks for each name
// it still looks for while there are at most this many; with more, one
// listing of the folder costs fewer calls.
constexpr unsigned kAskRatherThanList = 16;

constexpr unsigned kNoPrefix = kPrefixCount;

struct Candidate {
    char text[kPrefixedCandidateCapacity];  // prefix + stage number + name
    std::uint32_t length;
    unsigned name;    // which of the names asked
    unsigned prefix;  // its place in kNamePrefixes
};

struct Walk {
    Candidate candidates[kWalkMaxNames * kPrefixCount];  // by name, then prefix
    unsigned candidate_count;
    // Per prefix, the prefix and the stage number that begin each of its
    // candidates: a listed name that does not begin so matches none of them.
    char leads[kPrefixCount][kPrefixedCandidateCapacity];
    WalkAnswer* answers;
    // Per name: answered in an earlier root; else the best match of this root
    // so far, as its prefix and the folder's place in the visit.
    int answered[kWalkMaxNames];
    unsigned best_prefix[kWalkMaxNames];
    std::uint32_t best_order[kWalkMaxNames];
    std::uint32_t next_order;  // folders numbered in the order the search visits them
    FolderSeen* seen;          // null when the caller does not ask
    int noting;                // 1 while the mission's folder is being listed
};

char fold(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

// Names compared as the file system compares them: without regard to case.
int same_name(const char* a, const char* b)
{
    for (;; ++a, ++b) {
        if (fold(*a) != fold(*b)) return 0;
        if (*a == '\0') return 1;
    }
}

// 1 when name begins with lead, without regard to case.
int begins_with(const char* name, const char* lead)
{
    for (; *lead != '\0'; ++name, ++lead)
        if (fold(*name) != fold(*lead)) return 0;
    return 1;
}

// A name the ANSI listing shows exactly: a "?" or a byte above 127 may stand
// for a character that the system would still match against a cue name.
int shown_exactly(const char* name)
{
    for (; *name != '\0'; ++name)
        if (*name == '?' || static_cast<unsigned char>(*name) > 127) return 0;
    return 1;
}

// Whether a match of c in the folder visited as `order` would beat the best
// found so far. Folders visited later (deeper, or later siblings) never beat
// an earlier one for the same prefix.
int could_improve(const Walk& walk, const Candidate& c, std::uint32_t order)
{
    if (walk.answered[c.name]) return 0;
    const unsigned best = walk.best_prefix[c.name];
    return c.prefix < best || (c.prefix == best && order < walk.best_order[c.name]);
}

// The whole path must fit its buffer, or a cut path could name some other
// file: below the code folder, folder + name stays under 739 characters. The
// code folder's own paths always fit (walk_root sees to it).
int fits(const Candidate& c, std::uint32_t folder_length, int top)
{
    return top || folder_length + c.length < kTrackPathCapacity - 1;
}

// The match the name-by-name search makes: the file system's own answer for
// folder + name, a file and not a directory.
void confirm(Walk* walk, const Candidate& c, std::uint32_t order, const char* folder)
{
    char path[kTrackPathCapacity];
    copy_text(path, kTrackPathCapacity, folder);
    append_text(path, kTrackPathCapacity, c.text);
    const std::uint32_t attributes = os_file_attributes(path);
    if (attributes == kOsInvalidAttributes || (attributes & kOsAttributeDirectory) != 0) return;
    walk->best_prefix[c.name] = c.prefix;
    walk->best_order[c.name] = order;
    copy_text(walk->answers[c.name].path, kTrackPathCapacity, path);
}

// The mission's folder holds the mix file (its listing showed it as a file).
void note_mix_file(const char* folder, FolderSeen* seen)
{
    // A cut path would name some other file.
    if (text_length(folder) + text_length(kMissionMixFileName) >= kTrackPathCapacity - 1) return;
    seen->has_mix = 1;
    copy_text(seen->mix_path, kTrackPathCapacity, folder);
    append_text(seen->mix_path, kTrackPathCapacity, kMissionMixFileName);
}

// Asks the file system whether the mission's folder holds the mix file.
void look_for_mix_file(const char* folder, FolderSeen* seen)
{
    if (text_length(folder) + text_length(kMissionMixFileName) >= kTrackPathCapacity - 1) return;
    char path[kTrackPathCapacity];
    copy_text(path, kTrackPathCapacity, folder);
    append_text(path, kTrackPathCapacity, kMissionMixFileName);
    const std::uint32_t attributes = os_file_attributes(path);
    if (attributes == kOsInvalidAttributes || (attributes & kOsAttributeDirectory) != 0) return;
    note_mix_file(folder, seen);
}

// The folder's own attributes: 1 when it is a folder.
int is_folder(const char* folder)
{
    const std::uint32_t attributes = os_file_attributes(folder);
    return attributes != kOsInvalidAttributes && (attributes & kOsAttributeDirectory) != 0;
}

// Asks the file system for every name still looked for in this folder.
void ask_each(Walk* walk, const char* folder, std::uint32_t order, int top)
{
    const std::uint32_t folder_length = text_length(folder);
    for (unsigned i = 0; i < walk->candidate_count; ++i) {
        const Candidate& c = walk->candidates[i];
        if (could_improve(*walk, c, order) && fits(c, folder_length, top)) confirm(walk, c, order, folder);
    }
}

// One folder of the tree (folder ends in a separator), then, while depth
// allows, its subfolders in listing order.
void visit(Walk* walk, const char* folder, int depth, int top)
{
    const std::uint32_t order = walk->next_order++;
    const std::uint32_t folder_length = text_length(folder);
    unsigned open = 0;
    for (unsigned i = 0; i < walk->candidate_count; ++i) {
        const Candidate& c = walk->candidates[i];
        if (could_improve(*walk, c, order) && fits(c, folder_length, top)) ++open;
    }
    // Nothing here can beat what was found, and deeper paths are only longer.
    if (open == 0) return;
    if (depth <= 0 && open <= kAskRatherThanList) {
        ask_each(walk, folder, order, top);
        return;
    }

    char pattern[kTrackPathCapacity];
    copy_text(pattern, kTrackPathCapacity, folder);
    append_text(pattern, kTrackPathCapacity, "*");
    OsDirEntry entry;
    const OsHandle find = os_find_first(pattern, &entry);
    if (find == kNoHandle) {
        // Its files may still be there to be asked for by name.
        ask_each(walk, folder, order, top);
        if (top && walk->noting) look_for_mix_file(folder, walk->seen);
        return;
    }
    int unsure = 0;
    char sub[kTrackPathCapacity];
    do {
        if ((entry.attributes & kOsAttributeDirectory) != 0) {
            // A directory bearing a cue's name is no match; it is entered like
            // any other. Skips "." and ".." and every hidden-by-convention folder.
            if (depth <= 0 || entry.name[0] == '.') continue;
            copy_text(sub, kTrackPathCapacity, folder);
            append_text(sub, kTrackPathCapacity, entry.name);
            append_text(sub, kTrackPathCapacity, "\\");
            visit(walk, sub, depth - 1, 0);
            continue;
        }
        if (top && walk->noting && same_name(entry.name, kMissionMixFileName)) note_mix_file(folder, walk->seen);
        if (!shown_exactly(entry.name)) unsure = 1;
        // A folder of many stages lists mostly other stages' files: the lead
        // rules them out before any candidate is compared.
        for (unsigned p = 0; p < kPrefixCount; ++p) {
            if (!begins_with(entry.name, walk->leads[p])) continue;
            for (unsigned i = p; i < walk->candidate_count; i += kPrefixCount) {
                const Candidate& c = walk->candidates[i];
                if (could_improve(*walk, c, order) && fits(c, folder_length, top) && same_name(entry.name, c.text))
                    confirm(walk, c, order, folder);
            }
        }
    } while (os_find_next(find, &entry));
    os_find_close(find);
    if (unsure) ask_each(walk, folder, order, top);
}

// Every name not yet answered, in one code folder.
void walk_root(Walk* walk, const char* root, const char* code)
{
    char folder[kTrackPathCapacity];
    copy_text(folder, kTrackPathCapacity, runtime.paths.module_dir);
    append_text(folder, kTrackPathCapacity, root);
    append_text(folder, kTrackPathCapacity, code);
    append_text(folder, kTrackPathCapacity, "\\");

    std::uint32_t longest = 0;
    for (unsigned i = 0; i < walk->candidate_count; ++i) {
        const Candidate& c = walk->candidates[i];
        if (!walk->answered[c.name] && c.length > longest) longest = c.length;
    }
    const std::uint32_t whole = text_length(runtime.paths.module_dir) + text_length(root) + text_length(code) + 1;
    if (whole + longest > kTrackPathCapacity - 1) {
        FolderSeen* seen = walk->seen;
        if (seen && !seen->known && whole < kTrackPathCapacity && is_folder(folder)) {
            seen->known = 1;
            seen->has_folder = 1;
            look_for_mix_file(folder, seen);
        }
        // Paths here would be cut, as a name-by-name search cuts them: search
        // that way, so the answers stay its answers.
        for (unsigned i = 0; i < walk->candidate_count; ++i) {
            const Candidate& c = walk->candidates[i];
            if (walk->answered[c.name]) continue;
            if (find_file_in_tree(folder, c.text, walk->answers[c.name].path, kTrackSearchDepth)) {
                walk->answers[c.name].found = 1;
                walk->answered[c.name] = 1;
            }
        }
        return;
    }

    // A code folder that is missing (or a file) holds nothing: one call
    // instead of one per name.
    if (!is_folder(folder)) return;

    // The first folder the walk visits is the mission's: its listing shows
    // whether the mix file lies there.
    if (walk->seen && !walk->seen->known) {
        walk->seen->known = 1;
        walk->seen->has_folder = 1;
        walk->noting = 1;
    }
    // A name left unanswered by an earlier root has no best prefix yet: every
    // one that got one was answered at the end of that root.
    visit(walk, folder, kTrackSearchDepth, 1);
    walk->noting = 0;
    for (unsigned n = 0; n < kWalkMaxNames; ++n) {
        if (walk->answered[n] || walk->best_prefix[n] == kNoPrefix) continue;
        walk->answers[n].found = 1;
        walk->answered[n] = 1;
    }
}

}  // namespace

void walk_code_folders(std::int32_t stage, const char* code, const char* const* names, unsigned count,
                       WalkAnswer* answers, FolderSeen* seen)
{
    if (count > kWalkMaxNames) count = kWalkMaxNames;
    Walk walk;
    walk.candidate_count = 0;
    walk.answers = answers;
    walk.next_order = 0;
    walk.seen = seen;
    walk.noting = 0;
    if (seen) *seen = FolderSeen{};

    char stage_text[kStageTextCapacity] = "";
    append_decimal(stage_text, kStageTextCapacity, stage);
    for (unsigned p = 0; p < kPrefixCount; ++p) {
        copy_text(walk.leads[p], kPrefixedCandidateCapacity, kNamePrefixes[p]);
        append_text(walk.leads[p], kPrefixedCandidateCapacity, stage_text);
    }
    for (unsigned n = 0; n < kWalkMaxNames; ++n) {
        // Names beyond count count as answered, so nothing looks for them.
        walk.answered[n] = n < count ? 0 : 1;
        walk.best_prefix[n] = kNoPrefix;
        walk.best_order[n] = 0;
    }
    for (unsigned n = 0; n < count; ++n) {
        answers[n].found = 0;
        answers[n].path[0] = '\0';
        char plain[kPlainCandidateCapacity];
        copy_text(plain, kPlainCandidateCapacity, stage_text);
        append_text(plain, kPlainCandidateCapacity, names[n]);
        for (unsigned p = 0; p < kPrefixCount; ++p) {
            Candidate& c = walk.candidates[walk.candidate_count++];
            copy_text(c.text, kPrefixedCandidateCapacity, kNamePrefixes[p]);
            append_text(c.text, kPrefixedCandidateCapacity, plain);
            c.length = text_length(c.text);
            c.name = n;
            c.prefix = p;
        }
    }

    for (const char* root : kSoundRoots) {
        int all_answered = 1;
        for (unsigned n = 0; n < count; ++n)
            if (!walk.answered[n]) all_answered = 0;
        if (all_answered) return;
        walk_root(&walk, root, code);
    }
    // Every root asked: none holds the code folder, or one was noted.
    if (seen) seen->known = 1;
}

void see_code_folders(const char* code, FolderSeen* seen)
{
    *seen = FolderSeen{};
    seen->known = 1;
    char folder[kTrackPathCapacity];
    for (const char* root : kSoundRoots) {
        const std::uint32_t whole = text_length(runtime.paths.module_dir) + text_length(root) + text_length(code) + 1;
        if (whole >= kTrackPathCapacity) continue;
        copy_text(folder, kTrackPathCapacity, runtime.paths.module_dir);
        append_text(folder, kTrackPathCapacity, root);
        append_text(folder, kTrackPathCapacity, code);
        append_text(folder, kTrackPathCapacity, "\\");
        if (!is_folder(folder)) continue;
        seen->has_folder = 1;
        look_for_mix_file(folder, seen);
        return;
    }
}
