/*
 * Finds a suffix's table entry by a linear scan, and stops the build when the table's order breaks
 * what cue_of or the probe relies on.
 */
#include "lookup/cue_vocabulary.h"

namespace {

constexpr bool kinds_in_order()
{
    for (unsigned i = 0; i < kCueVocabularySize; ++i)
        if (static_cast<unsigned>(kCueVocabulary[i].kind) != i) return false;
    return true;
}
static_assert(kinds_in_order(), "cue_of finds a kind at its own index");

constexpr bool markers_last()
{
    bool marker_seen = false;
    for (const CueName& cue : kCueVocabulary) {
        if (marker_seen && !cue.marker) return false;
        marker_seen = marker_seen || cue.marker;
    }
    return true;
}
static_assert(markers_last(), "the probe asks for every sound cue before any marker");

char fold(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
}

}  // namespace

const CueName* find_cue_name(const char* suffix)
{
    if (!suffix) return nullptr;
    for (const CueName& cue : kCueVocabulary) {
        unsigned i = 0;
        while (cue.suffix[i] != '\0' && fold(suffix[i]) == cue.suffix[i]) ++i;
        // Both must end together, so "_amb" does not match "_amb_loop". Only the caller's text is
        // folded: a capital letter in a table suffix would never match.
        if (cue.suffix[i] == '\0' && suffix[i] == '\0') return &cue;
    }
    return nullptr;
}
