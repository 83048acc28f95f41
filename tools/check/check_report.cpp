/*
 * Turns a finished FolderCheck into a single string, either indented lines for a reader or one
 * JSON object for tools. Both entry points only read the check and append to the output from top
 * to bottom, so the order of the statements is the order of the report. Verdicts are taken from
 * the check's own plays() and status(), and the small formatters above them supply the wording,
 * the rounding and the JSON escaping. The text form picks words such as "silent" or "none" where
 * the JSON form writes null, an empty list or no key at all. In the JSON form free text has to
 * pass through json(), while numbers and true or false are written bare.
 */
#include "tools/check/check_report.h"

#include <cmath>
#include <cstdio>

namespace {

// Fixed-point text with the given number of decimals, so 12.345 with 1 decimal gives "12.3".
// snprintf cuts a longer result to the buffer instead of overrunning it.
std::string number(double v, int decimals)
{
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, v);
    return buffer;
}

std::string db_or_silent(double db, const char* unit)
{
    return db <= -199 ? std::string("silent") : number(db, 1) + " " + unit;
}

std::string peak_text(double dbfs)
{
    return dbfs <= -199 ? "silent" : "peak " + number(dbfs, 1) + " dBFS";
}

// The set-aside test comes first, so a file that is not counted shows neither as playing nor as
// failing. A marker makes no sound of its own, hence "acts" in place of "plays".
std::string verdict(const CheckedFile& f)
{
    if (!f.counted) return "set aside";
    if (f.marker) return f.plays() ? "acts" : "never acts";
    return f.plays() ? "plays" : "never plays";
}

// Nothing is put between root and code, so the root text has to bring its own separator; the one
// after the code is added here. A depth of 0 means directly in the code folder, 1 gives "1 folder
// down" and 2 gives "2 folders down".
std::string location(const CheckedFile& f)
{
    std::string text = "root " + std::to_string(f.root_order) + " (" + f.root + f.code + "\\)";
    text += f.depth == 0 ? ", in the code folder"
                         : ", " + std::to_string(f.depth) + (f.depth == 1 ? " folder" : " folders") + " down";
    text += f.prefix.empty() ? ", no prefix" : ", prefix " + f.prefix;
    return text;
}

// Walks the text one sequence at a time: the lead byte tells how many bytes follow, and each of
// those must have the form 10xxxxxx. Empty text counts as valid.
bool valid_utf8(const std::string& text)
{
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // The high bits of the lead byte give the number of following bytes: 0xC3 masks to 0xC0,
        // so one more byte belongs to it. The value 9 marks a byte that cannot begin a sequence,
        // such as a stray 0x80.
        const std::size_t more = c < 0x80             ? 0
                                 : (c & 0xE0) == 0xC0 ? 1
                                 : (c & 0xF0) == 0xE0 ? 2
                                 : (c & 0xF8) == 0xF0 ? 3
                                                      : 9;
        // The last byte of the sequence sits at i + more and must lie inside the text. A lone 0xC3
        // at the end gives 0 + 1 >= 1 and is refused before the loop below could read past the
        // end.
        if (more == 9 || (more > 0 && i + more >= text.size())) return false;
        for (std::size_t k = 1; k <= more; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        i += more + 1;
    }
    return true;
}

// JSON text: escaped, and valid UTF-8 whatever bytes a file name holds (a
// name that is not UTF-8 is read as Latin-1).
std::string json(const std::string& text)
{
    // Decided once for the whole text, because a single bad byte switches all bytes from 0x80 up
    // to the Latin-1 reading.
    const bool utf8 = valid_utf8(text);
    std::string out = "\"";
    for (char ch : text) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c == '"') {
            out += "\\\"";
        } else if (c == '\\') {
            out += "\\\\";
        } else if (c < 0x20 || (!utf8 && c >= 0x80)) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
        } else {
            out += ch;
        }
    }
    return out + "\"";
}

std::string json_list(const std::vector<std::string>& items)
{
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i) out += (i ? ", " : "") + json(items[i]);
    return out + "]";
}

std::string loudness_text(const CheckedFile& f)
{
    if (!f.loudness_measured)
        return "loudness: none measured (silent, or shorter than 0.4 s), true peak " +
               db_or_silent(f.true_peak_dbtp, "dBTP");
    return "loudness " + number(f.lufs, 1) + " LUFS, range " + number(f.lra, 1) + " LU, true peak " +
           db_or_silent(f.true_peak_dbtp, "dBTP");
}

// Only the first number carries the word, and an empty list gives empty text, so the caller
// supplies its own "none".
std::string stage_list(const std::vector<std::int64_t>& stages)
{
    std::string out;
    for (std::size_t i = 0; i < stages.size(); ++i) out += (i ? ", " : "stage ") + std::to_string(stages[i]);
    // Swaps the six characters of "stage " for the plural: 3 and 5 first read "stage 3, 5", then
    // "stages 3, 5".
    if (stages.size() > 1) out.replace(0, 6, "stages ");
    return out;
}

// A figure, or null when it is not measured.
std::string json_number(bool known, double value, int decimals)
{
    return known ? number(value, decimals) : std::string("null");
}

}  // namespace

std::string check_report_text(const FolderCheck& check)
{
    std::string out = "soundtether-sim check: " + check.code + " in " + check.game_dir + "\n";
    out += std::string("  settings: ") +
           (check.ini_found ? "KAVRI_SoundTether.ini read: " : "no KAVRI_SoundTether.ini, defaults: ") +
           check.settings_line + "\n";
    out += "  codes searched: " + (check.codes_searched.empty() ? std::string("none") : check.codes_searched) + "\n";
    std::string found;
    for (const CheckedFolder& folder : check.folders)
        if (folder.exists)
            found += (found.empty() ? "" : ", ") + folder.path + " (root " + std::to_string(folder.root_order) + ")";
    // With no code to search, this replaces the "none of the five sound roots" wording, which
    // would send the author looking for a missing folder when the settings are the cause.
    if (check.codes_searched.empty()) found = "none searched: the settings leave the plugin no code (see the notes)";
    out += "  folders: " + (found.empty() ? std::string("none of the five sound roots has one") : found) + "\n";
    for (const std::string& note : check.notes) out += "  note: " + note + "\n";
    if (check.objectives > 0) {
        // The range includes both ends, hence the - 1: 5 objectives from stage 1 read "stages
        // 1-5".
        out += "  mission: " + std::to_string(check.objectives) + " objectives, stages " +
               std::to_string(check.first_stage) + "-" + std::to_string(check.first_stage + check.objectives - 1) +
               " (offset by " + check.offset_rule + ")\n";
        out += "  objectives with no sound: " +
               (check.silent_objectives.empty() ? std::string("none") : stage_list(check.silent_objectives)) + "\n";
    }

    out += "\nfiles:\n";
    if (check.files.empty()) out += "  (none)\n";
    // Files set aside go only into the last counter, so counted - playing is the number of files
    // that should play but will not.
    int counted = 0, playing = 0, aside = 0;
    for (const CheckedFile& f : check.files) {
        if (f.counted) {
            ++counted;
            if (f.plays()) ++playing;
        } else {
            ++aside;
        }
        out += "  " + f.path + ": " + verdict(f) + "\n";
        if (f.named) {
            out += "      stage " + std::to_string(f.stage) + ", " + f.kind + "; " + location(f) + "\n";
        } else {
            out += "      " + location(f) + "\n";
        }
        // Route and reason are printed only for a sound whose name was understood; a marker goes
        // through no player.
        if (f.named && !f.marker) out += "      " + std::string(route_name(f.route)) + ": " + f.why + "\n";
        if (f.measured) {
            out += "      " + number(f.seconds, 2) + " s, " + f.format + ", " + peak_text(f.peak_dbfs) + "\n";
            out += "      " + loudness_text(f) + "\n";
        }
        // Problems and warnings look the same to a reader here; the JSON form keeps them in
        // separate lists.
        for (const std::string& p : f.problems) out += "      ! " + p + "\n";
        for (const std::string& w : f.warnings) out += "      ! " + w + "\n";
    }

    out += "\nstages:\n";
    if (check.stages.empty()) out += "  (none)\n";
    for (const StageSummary& s : check.stages) {
        // The stage number is printed on the first cue row only, and later rows leave that column
        // blank so the cues line up beneath it.
        bool first = true;
        for (const StageCue& c : s.cues) {
            // snprintf bounds the row head to this buffer. The temporary from to_string lives
            // until the whole call has ended, so its c_str() stays valid while it is formatted.
            char head[64];
            std::snprintf(head, sizeof head, "  %-6s %-20s", first ? std::to_string(s.stage).c_str() : "",
                          c.kind.c_str());
            first = false;
            out += head + c.path;
            if (!c.marker) out += " (" + std::string(route_name(c.route)) + ", " + number(c.seconds, 2) + " s)";
            if (!c.alternate.empty()) out += ", else " + c.alternate;
            if (!c.acts) out += c.marker ? "  -- never acts" : "  -- never starts";
            out += "\n";
        }
        if (s.beyond_mission)
            out += "         ! beyond the mission: no objective reaches stage " + std::to_string(s.stage) + "\n";
        for (const std::string& w : s.warnings) out += "         ! " + w + "\n";
    }
    out += "\n";
    // The two empty cases must come before the comparison of playing with counted: with no files
    // both are 0, and the result would read as if all files played. Otherwise, 5 counted and 3
    // playing give "2 of 5 files will never play".
    if (check.files.empty() && check.codes_searched.empty())
        out += "result: the plugin searches no folder (see the notes above): nothing will play";
    else if (check.files.empty())
        out += "result: no file for " + check.code + " under any sound root: nothing will play";
    else if (playing == counted)
        out += "result: all " + std::to_string(counted) + (counted == 1 ? " file plays" : " files play");
    else
        out += "result: " + std::to_string(counted - playing) + " of " + std::to_string(counted) +
               (counted == 1 ? " file" : " files") + " will never play";
    if (aside) out += " (" + std::to_string(aside) + " set aside in dot folders)";
    return out + "\n";
}

std::string check_report_json(const FolderCheck& check)
{
    std::string out = "{\n";
    out += "  \"game_dir\": " + json(check.game_dir) + ",\n";
    out += "  \"code\": " + json(check.code) + ",\n";
    out += "  \"codes_searched\": " + json(check.codes_searched) + ",\n";
    out += std::string("  \"ini_found\": ") + (check.ini_found ? "true" : "false") + ",\n";
    out += "  \"settings\": " + json(check.settings_line) + ",\n";
    out += "  \"notes\": " + json_list(check.notes) + ",\n";
    out += "  \"folders\": [";
    for (std::size_t i = 0; i < check.folders.size(); ++i) {
        const CheckedFolder& f = check.folders[i];
        // The comma goes before each item except the first, which leaves none trailing, as JSON
        // requires. The std::string wrapper is needed because two C strings cannot be joined with
        // +.
        out += std::string(i ? "," : "") + "\n    {\"path\": " + json(f.path) + ", \"code\": " + json(f.code) +
               ", \"root\": " + std::to_string(f.root_order) + ", \"exists\": " + (f.exists ? "true" : "false") + "}";
    }
    out += "\n  ],\n  \"files\": [";
    for (std::size_t i = 0; i < check.files.size(); ++i) {
        const CheckedFile& f = check.files[i];
        out += std::string(i ? "," : "") + "\n    {\"path\": " + json(f.path);
        // Stage and cue are tested separately because read_stage and read_cue judge the name
        // separately: 3_.ogg keeps stage 3 while its cue is null.
        out += ", \"stage\": " + (f.stage >= 0 ? std::to_string(f.stage) : std::string("null"));
        out += ", \"cue\": " + (f.named ? json(f.cue) : std::string("null"));
        out += ", \"kind\": " + (f.named ? json(f.kind) : std::string("null"));
        out += std::string(", \"marker\": ") + (f.marker ? "true" : "false");
        out += ", \"root\": " + std::to_string(f.root_order) + ", \"depth\": " + std::to_string(f.depth);
        out += ", \"prefix\": " + json(f.prefix);
        out += ", \"route\": " + json(route_name(f.route)) + ", \"why\": " + json(f.why);
        // Three states: a negative value drops the key, while 0 and 1 become false and true.
        // probe_route leaves the field untouched for a file named .wav, since that path returns
        // before the in-memory route is considered.
        if (f.in_memory_fallback >= 0)
            out += std::string(", \"in_memory_fallback\": ") + (f.in_memory_fallback ? "true" : "false");
        if (f.measured) {
            out += ", \"seconds\": " + number(f.seconds, 3) + ", \"format\": " + json(f.format);
            // Silence becomes null, so a tool never takes the floor value for a real level.
            out += ", \"peak_dbfs\": " + (f.peak_dbfs <= -199 ? std::string("null") : number(f.peak_dbfs, 1));
            out += ", \"lufs\": " + json_number(f.loudness_measured, f.lufs, 2);
            out += ", \"lra\": " + json_number(f.loudness_measured, f.lra, 2);
            // Depends on its own value and not on loudness_measured: a sound too short for a
            // loudness figure can still have a true peak.
            out += ", \"true_peak_dbtp\": " + json_number(f.true_peak_dbtp > -199, f.true_peak_dbtp, 2);
            out += ", \"leading_silence\": " + number(f.leading_silence, 3) +
                   ", \"trailing_silence\": " + number(f.trailing_silence, 3);
        }
        out += ", \"rename_to\": " + (f.rename_to.empty() ? std::string("null") : json(f.rename_to));
        // A tool should read this together with set_aside, because the text verdict lets set_aside
        // win over plays.
        out += std::string(", \"plays\": ") + (f.plays() ? "true" : "false");
        out += std::string(", \"set_aside\": ") + (f.counted ? "false" : "true");
        out += ", \"problems\": " + json_list(f.problems) + ", \"warnings\": " + json_list(f.warnings) + "}";
    }
    out += "\n  ],\n  \"stages\": [";
    for (std::size_t i = 0; i < check.stages.size(); ++i) {
        const StageSummary& s = check.stages[i];
        out += std::string(i ? "," : "") + "\n    {\"stage\": " + std::to_string(s.stage) + ", \"cues\": [";
        for (std::size_t k = 0; k < s.cues.size(); ++k) {
            const StageCue& c = s.cues[k];
            out += std::string(k ? ", " : "") + "{\"cue\": " + json(c.cue) + ", \"kind\": " + json(c.kind) +
                   ", \"path\": " + json(c.path) +
                   ", \"alternate\": " + (c.alternate.empty() ? std::string("null") : json(c.alternate)) +
                   ", \"acts\": " + (c.acts ? "true" : "false") + "}";
        }
        out += std::string("], \"beyond_mission\": ") + (s.beyond_mission ? "true" : "false") +
               ", \"warnings\": " + json_list(s.warnings) + "}";
    }
    out += "\n  ],\n";
    // Without objectives the whole key is left out, not written as null. The block ends in its own
    // comma, which works because status always follows.
    if (check.objectives > 0) {
        std::string silent = "[";
        // Joined by hand because json_list would quote the stages as strings, and these must be
        // numbers.
        for (std::size_t i = 0; i < check.silent_objectives.size(); ++i)
            silent += (i ? ", " : "") + std::to_string(check.silent_objectives[i]);
        out += "  \"mission\": {\"objectives\": " + std::to_string(check.objectives) +
               ", \"first_stage\": " + std::to_string(check.first_stage) + ", \"offset\": " + json(check.offset_rule) +
               ", \"stages_without_sound\": " + silent + "]},\n";
    }
    // Written unconditionally and last, without a comma, so the object closes correctly with or
    // without the mission block.
    out += "  \"status\": " + std::to_string(check.status()) + "\n}\n";
    return out;
}
