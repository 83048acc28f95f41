// What a check of a mission's sound folder finds (folder_check.h fills it
// in): every file, every code folder searched and what each stage's cues
// resolve to. The replay, the report and the stage mix read it too, so it
// lies below all of them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The way play_file takes a file.
enum class FileRoute : std::uint8_t { none, waveout, mci_waveaudio, mci_mpegvideo };

// "none", "waveout", "mci-waveaudio" or "mci-mpegvideo".
const char* route_name(FileRoute route);

// Where a file's check ended: it plays, or the first reason it never does.
enum class FileOutcome : std::uint8_t {
    plays,           // starts (or, for a marker, takes effect) at its stage
    not_asked,       // the lookup never asks for it: set aside, too deep, no stage number or no cue name
    unplayable,      // asked for, but no route plays its bytes
    shadowed,        // the lookup finds another file for its name
    yields,          // another cue of its stage acts in its place, comes first or stops it
    second_format,   // the other format of its cue comes first
    fails,           // asked for and routed, yet it does not start
    beyond_mission,  // no objective reaches its stage
};

// One file under a code folder, as the plugin sees it (or never does).
struct CheckedFile {
    std::string path;         // relative to the game folder, with '/'
    std::string root;         // the sound root, as "userfiles\SD\"
    int root_order = 0;       // 1..5, the root's place in the search
    std::string code;         // the code folder it lies in
    int depth = 0;            // subfolder levels below the code folder
    std::string prefix;       // "ST73_", "STD_", "STD" or ""
    std::int64_t stage = -1;  // -1: no stage number
    bool named = false;       // the name is a cue name the plugin asks for
    std::string cue;          // the cue's suffix as the plugin asks for it ("_loop", "" for a plain number)
    std::string kind;         // what the cue does, as "music loop"
    bool marker = false;      // a control marker (no sound; plays means it takes effect)
    FileRoute route = FileRoute::none;
    std::string why;              // why that route
    int in_memory_fallback = -1;  // MP3s on MCI: 1 when the in-memory route takes over if MCI fails, else 0
    bool measured = false;
    double seconds = 0;
    std::string format;    // sample format, rate and channels
    double peak_dbfs = 0;  // the loudest sample, dB below full scale (-200 for silence)
    // Loudness the broadcast way (EBU R128): integrated loudness in LUFS and
    // loudness range in LU, when measurable (not silent, at least 400 ms),
    // and the true peak in dBTP (-200 for silence).
    bool loudness_measured = false;
    double lufs = 0;
    double lra = 0;
    double true_peak_dbtp = -200;
    double leading_silence = 0;   // seconds below -60 dBFS at its start
    double trailing_silence = 0;  // and at its end
    std::string
        rename_to;  // a name the plugin would play it under (a near-miss cue name, the extension its bytes call for); else empty
    std::vector<std::string> warnings;  // what its route or its sound costs the author, each with its fix
    FileOutcome outcome = FileOutcome::not_asked;
    bool counted = true;                // false: set aside in a folder whose name begins with a dot
    std::vector<std::string> problems;  // why it never plays, and faults in the file itself

    std::string windows_path;  // as the plugin names it
    std::string real_path;

    // Starts (or, for a marker, takes effect) at its stage.
    bool plays() const { return outcome == FileOutcome::plays; }
};

// What one cue kind of a stage resolves to.
struct StageCue {
    std::string cue;  // suffix
    std::string kind;
    bool marker = false;
    std::string path;                   // the file the plugin finds (relative), preferred format first
    std::string alternate;              // the other format, when both exist
    FileRoute route = FileRoute::none;  // of `path`
    bool acts = false;                  // starts or takes effect when the stage comes
    double seconds = 0;                 // of `path`
};

struct StageSummary {
    std::int64_t stage = 0;
    std::vector<StageCue> cues;
    bool beyond_mission = false;        // --objectives given and no objective reaches this stage
    std::vector<std::string> warnings;  // its mix: a cue too quiet beside the music, each with its fix
};

// What the author tells the check beyond the folder.
struct CheckOptions {
    int objectives = 0;      // the mission's objectives; 0: not known
    double balance_lu = 10;  // a voice, narration or effect this many LU below the music is too quiet
};

// One code folder under one root.
struct CheckedFolder {
    std::string path;  // relative, with '/', ending in '/'
    std::string code;
    int root_order;
    bool exists;
};

struct FolderCheck {
    std::string game_dir;
    std::string code;            // the mission's code, as given
    std::string codes_searched;  // the codes the lookup uses, in order, as "AB12x, then KAVRI"
    bool ini_found = false;
    std::string settings_line;       // the settings that decide what plays
    std::vector<std::string> notes;  // about the settings and the code
    std::vector<CheckedFolder> folders;
    std::vector<CheckedFile> files;    // in numeric order of their names, folder by folder
    std::vector<StageSummary> stages;  // in numeric order
    // With --objectives: the stages the mission's objectives reach
    // (first_stage .. first_stage + objectives - 1), how the offset was
    // chosen, and the objectives at which no cue starts or acts.
    int objectives = 0;
    std::int64_t first_stage = 1;
    std::string offset_rule;
    std::vector<std::int64_t> silent_objectives;

    // 0 when every file (but those set aside) plays; 1 when some never will,
    // or when there is no file at all.
    int status() const;
};
