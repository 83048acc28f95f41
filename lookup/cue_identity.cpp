/*
 * Decides from the text of two paths alone whether they mean one cue, without asking the file
 * system. is_playing_anywhere puts each active channel's path to same_cue, which compares the
 * folder parts first and then the base names from where strip_prefix leaves them. The helpers
 * return pointers into the caller's strings, so nothing is copied.
 */
#include "lookup/cue_identity.h"

#include "playback/audio_channel.h"
#include "playback/playback_state.h"
#include "runtime/settings.h"

namespace {

char fold(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
}

int is_separator(char c)
{
    return c == '\\' || c == '/';
}

// The position after the last slash or backslash.
const char* base_name(const char* path)
{
    const char* base = path;
    for (const char* p = path; *p != '\0'; ++p)
        if (is_separator(*p)) base = p + 1;
    return base;
}

}  // namespace

const char* strip_prefix(const char* base)
{
    // At most one prefix goes, the first rule that matches.
    if (fold(base[0]) != 's' || fold(base[1]) != 't') return base;
    if (base[2] == '7' && base[3] == '3' && base[4] == '_') return base + 5;
    if (fold(base[2]) == 'd') {
        if (base[3] == '_') return base + 4;
        // "STD12_loop.mp3" becomes "12_loop.mp3", while "stdout.wav" stays whole.
        if (base[3] >= '0' && base[3] <= '9') return base + 3;
    }
    return base;
}

int same_cue(const char* a, const char* b)
{
    if (!a || !b || a[0] == '\0' || b[0] == '\0') return 0;

    const char* base_a = base_name(a);
    const char* base_b = base_name(b);
    // Folder parts of unequal length cannot match, and equal lengths let the loop below watch x
    // alone.
    if (base_a - a != base_b - b) return 0;
    for (const char *x = a, *y = b; x != base_a; ++x, ++y) {
        const char cx = is_separator(*x) ? '\\' : fold(*x);
        const char cy = is_separator(*y) ? '\\' : fold(*y);
        if (cx != cy) return 0;
    }

    const char* x = strip_prefix(base_a);
    const char* y = strip_prefix(base_b);
    for (;; ++x, ++y) {
        if (*x == '\0') return *y == '\0' ? 1 : 0;
        if (*y == '\0') return 0;
        // The extension is not compared.
        if (*x == '.' && *y == '.') return 1;
        if (fold(*x) != fold(*y)) return 0;
    }
}

int is_playing_anywhere(const char* path)
{
    if (!settings.PreventDuplicatePlayback) return 0;
    // Every channel, the preview too; the order does not change the answer.
    for (const AudioChannel* channel : AllChannels)
        if (channel->active && same_cue(channel->path, path)) return 1;
    return 0;
}
