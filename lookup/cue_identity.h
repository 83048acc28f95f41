// When two paths name the same cue, and whether a cue already sounds
// somewhere: one cue can arrive as an MP3 and a WAV, with or without an
// "ST73_", "STD_" or "STD" prefix, from the same folder.
#pragma once

// The base name after its prefix: "ST73_" or "STD_", or "STD" before a
// digit, without regard to the case of the letters; base itself when it has
// none.
const char* strip_prefix(const char* base);

// 1 when both paths are non-empty, their folder parts are equal (slash equals
// backslash, A to Z equal a to z) and their base names, each stripped of one
// prefix, are equal without regard to case up to the first position where
// both have a dot (or to the end of both). Symmetric.
int same_cue(const char* a, const char* b);

// 1 when PreventDuplicatePlayback is on and some active channel's path is the
// same cue as path.
int is_playing_anywhere(const char* path);
