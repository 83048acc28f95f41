// How a file's name and place read to the plugin's lookup (its prefix, its
// stage number, its cue), and the name an author most likely meant when it
// reads as none. The settings must be loaded.
#pragma once

#include <string>

#include "lookup/cue_vocabulary.h"
#include "tools/check/check_findings.h"

// The text with A-Z made a-z.
std::string lower_ascii(std::string text);

// What a cue does, as "music loop" (a plain number as the settings take it).
std::string kind_of(const CueName& cue);

// The relative path of a real path under the game folder, with '/'.
std::string relative_of(const std::string& real_path);
// The real path that a Windows path of the simulated world resolves to;
// empty when none.
std::string real_of(const std::string& windows_path);

// Paths in the order an author counts: a run of digits compares by its
// value (2_.mp3 before 10_.mp3), everything else byte by byte.
bool natural_less(const std::string& a, const std::string& b);

// How a file's name reads to the lookup.
struct ParsedName {
    std::string prefix;
    std::string stage_text;
    std::string rest;  // everything after the stage number
};

ParsedName parse_name(const std::string& name);

// The prefix's place in the lookup's order (no prefix last).
int prefix_order(const std::string& prefix);

// The stage number the name gives, when the plugin ever asks for it; else
// why not, in f->problems.
void read_stage(const ParsedName& name, CheckedFile* f);

// The cue the rest of the name gives, when it is one the plugin asks for
// with the extension it asks for; else why not, and the name it was
// probably meant to have (f->rename_to).
void read_cue(const ParsedName& name, CheckedFile* f);
