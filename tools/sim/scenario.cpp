/*
 * Reads a scenario file into a list of timed events, checking each line fully before its event is
 * added. parse_scenario strips the comment, splits the line into words, checks the time against
 * the previous one and then branches on the event's name, with the small parsers above it testing
 * the arguments. Reading stops at the first error, reported as path, line and reason. Source files
 * named by 'put' are resolved here too, so the events carry paths already checked against the
 * scenario's folder.
 */
#include "tools/sim/scenario.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/platform.h"
#include "platform/sim/sim_countdown.h"
#include "platform/sim/sim_host.h"

namespace {

namespace fs = std::filesystem;

// Accepts a whole decimal number from low to high, both included; value is untouched on failure.
bool parse_integer(const std::string& text, long long low, long long high, long long* value)
{
    // Needed because strtoll would read empty text as 0 with end on the terminator, which passes
    // the test below.
    if (text.empty()) return false;
    // strtoll sets errno on overflow but never clears it, so an older error would spoil the
    // result.
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(text.c_str(), &end, 10);
    // Text left after the digits, as in "12x", leaves end short of the terminator and is refused.
    if (errno != 0 || *end != '\0' || v < low || v > high) return false;
    *value = v;
    return true;
}

bool parse_key(const std::string& text, int* key)
{
    if (text == "F10") *key = kKeyF10;
    else if (text == "F11") *key = kKeyF11;
    else return false;
    return true;
}

// A path inside the game folder: relative, and never climbing out of it.
bool safe_game_path(const std::string& path)
{
    // Both kinds of slash count on either platform, so a scenario is judged alike everywhere.
    if (path.empty() || path[0] == '/' || path[0] == '\\') return false;
    // A drive letter is refused even without a slash, since "C:x" is not relative to the game
    // folder.
    if (path.size() >= 2 && path[1] == ':') return false;
    std::string part;
    // Runs one step past the last character so that the final part is tested too: "a/.." is
    // refused. Only a part that is exactly ".." counts, so "a..b" passes.
    for (std::size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/' || path[i] == '\\') {
            if (part == "..") return false;
            part.clear();
        } else {
            part += path[i];
        }
    }
    return true;
}

std::string folder_of(const std::string& path)
{
    std::size_t cut = path.find_last_of(sim_host_separators());
    // A bare file name lies in the current folder.
    return cut == std::string::npos ? std::string(".") : path.substr(0, cut);
}

// Splits a line into words at blanks; a part in double quotes is one word
// (without its quotes), so a path may hold spaces. False when a quote is
// not closed.
bool split_words(const std::string& line, std::vector<std::string>* words)
{
    std::size_t i = 0;
    for (;;) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
        if (i == line.size()) return true;
        std::string word;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') {
            // Quotes may open in the middle of a word: a"b c"d becomes the single word ab cd.
            if (line[i] == '"') {
                const std::size_t close = line.find('"', i + 1);
                if (close == std::string::npos) return false;
                word.append(line, i + 1, close - i - 1);
                i = close + 1;
            } else {
                word += line[i++];
            }
        }
        // Reached for "" as well, which gives an empty word rather than none.
        words->push_back(word);
    }
}

bool is_regular_file(const std::string& path)
{
    return sim_host_kind(path) == SimHostKind::file;
}

// The source, every link followed, when it ends inside the folder (links
// followed too); false when it leads anywhere else or nowhere.
bool resolve_inside(const std::string& folder, const std::string& source, std::string* resolved)
{
    // The error_code overloads report a missing path instead of throwing. The caller passes one
    // string as both source and resolved, so the result is stored only after the source has been
    // read.
    std::error_code ec;
    const fs::path base = fs::canonical(fs::u8path(folder), ec);
    if (ec) return false;
    const fs::path file = fs::canonical(fs::u8path(source), ec);
    if (ec) return false;
    // Compared part by part, not as text: a folder /a/run must not match /a/runs/x. The file is
    // inside when the folder's parts run out first without a difference.
    auto b = base.begin();
    auto f = file.begin();
    for (; b != base.end(); ++b, ++f)
        if (f == file.end() || *f != *b) return false;
    *resolved = file.u8string();
    return true;
}

}  // namespace

bool parse_scenario(const std::string& path, std::vector<SimEvent>* events, std::string* error)
{
    // After a failure the list still holds the events read before the bad line; use it only when
    // the result is true.
    events->clear();
    std::ifstream in(path);
    if (!in) {
        *error = path + ":0: cannot be read";
        return false;
    }
    const std::string base = folder_of(path);
    std::string raw;
    int line_number = 0;
    int ends = 0;
    std::uint64_t last_time = 0;
    auto fail = [&](const std::string& reason) {
        *error = path + ":" + std::to_string(line_number) + ": " + reason;
        return false;
    };

    while (std::getline(in, raw)) {
        ++line_number;
        // Cut before the words are split, so a comment may follow an event, but a # within quotes
        // ends the line as well. Without one, find gives npos and the line stays whole.
        std::string line = raw.substr(0, raw.find('#'));
        std::vector<std::string> w;
        if (!split_words(line, &w)) return fail("a double quote is not closed");
        if (w.empty()) continue;
        // Tested after the empty-line check, so blank lines and comments may still follow 'end'.
        if (ends > 0) return fail("events after 'end'; 'end' must be the last event");

        long long time = 0;
        // The wide bound lets a number that is merely too late reach the next test and its clearer
        // message. The lower bound of 0 makes the casts to unsigned sound.
        if (!parse_integer(w[0], 0, 1LL << 48, &time)) return fail("'" + w[0] + "' is not a time in milliseconds");
        if (static_cast<std::uint64_t>(time) > kScenarioMaxMs)
            return fail("'" + w[0] + "' is later than the longest replay, " + std::to_string(kScenarioMaxMs) +
                        " ms (one week)");
        // Equal times are allowed; such events keep the order of their lines.
        if (static_cast<std::uint64_t>(time) < last_time) return fail("times must never decrease");
        last_time = static_cast<std::uint64_t>(time);
        if (w.size() < 2) return fail("an event is missing after the time");

        // Zeroed, so fields an event does not use hold 0 or empty text.
        SimEvent e{};
        e.time_ms = static_cast<std::uint64_t>(time);
        e.line = line_number;
        const std::string& name = w[1];
        // Cannot wrap, as at least two words are present. arg(i) has no check of its own: each
        // branch must test args before calling it.
        const std::size_t args = w.size() - 2;
        auto arg = [&](std::size_t i) -> const std::string& { return w[2 + i]; };
        long long v = 0;

        if (name == "mission" || name == "objective") {
            e.kind = name == "mission" ? SimEventKind::mission : SimEventKind::objective;
            if (args != 1 || !parse_integer(arg(0), INT32_MIN, INT32_MAX, &v))
                return fail("'" + name + "' takes one 32-bit integer");
            e.number = v;
        } else if (name == "code") {
            e.kind = SimEventKind::code;
            if (args > 1) return fail("'code' takes one text without blanks, or nothing");
            if (args == 1) e.text = arg(0);
            // The "SD/" that play_through_scenario puts before the mission code leaves five bytes
            // for the code.
            if (e.text.size() > 8) return fail("a code text holds at most 8 bytes");
        } else if (name == "global") {
            e.kind = SimEventKind::global;
            long long index = 0;
            if (args != 2 || !parse_integer(arg(0), 0, kSimGlobalCount - 1, &index) ||
                !parse_integer(arg(1), INT32_MIN, INT32_MAX, &v))
                return fail("'global' takes an index from 0 to 16001 and a 32-bit integer");
            e.number = index;
            e.number2 = v;
        } else if (name == "keydown" || name == "keyup" || name == "press") {
            e.kind = name == "keydown" ? SimEventKind::keydown
                     : name == "keyup" ? SimEventKind::keyup
                                       : SimEventKind::press;
            if (args != 1 || !parse_key(arg(0), &e.key)) return fail("'" + name + "' takes F10 or F11");
        } else if (name == "put") {
            e.kind = SimEventKind::put;
            if (args < 1 || args > 2) return fail("'put' takes a path in the game folder and an optional source file");
            if (!safe_game_path(arg(0))) return fail("'" + arg(0) + "' is not a path inside the game folder");
            e.text = arg(0);
            // With a path alone, source stays empty.
            if (args == 2) {
                // Sources come from the scenario's folder, never from elsewhere on the machine.
                if (!safe_game_path(arg(1)))
                    return fail("source file '" + arg(1) + "' is not a path inside the scenario's folder");
                e.source = base + "/" + arg(1);
                // Tested before links are resolved, so a missing file gets its own message and a
                // folder is turned down.
                if (!is_regular_file(e.source)) return fail("source file '" + arg(1) + "' cannot be read");
                // Nor through a link that leads out of it.
                if (!resolve_inside(base, e.source, &e.source))
                    return fail("source file '" + arg(1) + "' leads out of the scenario's folder");
            }
        } else if (name == "remove") {
            e.kind = SimEventKind::remove;
            if (args != 1) return fail("'remove' takes a path in the game folder");
            if (!safe_game_path(arg(0))) return fail("'" + arg(0) + "' is not a path inside the game folder");
            e.text = arg(0);
        } else if (name == "pause" || name == "menu") {
            e.kind = name == "pause" ? SimEventKind::pause : SimEventKind::menu;
            if (args != 1 || !parse_integer(arg(0), 0, 1, &v)) return fail("'" + name + "' takes 0 or 1");
            e.number = v;
        } else if (name == "radio-volume" || name == "sfx-volume") {
            e.kind = name == "radio-volume" ? SimEventKind::radio_volume : SimEventKind::sfx_volume;
            if (args != 1 || !parse_integer(arg(0), 0, 64, &v)) return fail("'" + name + "' takes a slider value from 0 to 64");
            e.number = v;
        } else if (name == "game-version") {
            e.kind = SimEventKind::game_version;
            if (args != 1 || (arg(0) != "us10" && arg(0) != "other")) return fail("'game-version' takes us10 or other");
            e.number = arg(0) == "us10" ? 1 : 0;
        } else if (name == "fail" || name == "heal") {
            e.kind = name == "fail" ? SimEventKind::fail : SimEventKind::heal;
            // 'heal' alone lifts every fault, while 'fail' must name one.
            if (args == 0) {
                if (name == "fail") return fail("'fail' takes a fault rule (soundtether-sim faults lists them)");
                e.heal_all = true;
            } else {
                if (!sim_fault_by_name(arg(0), &e.fault))
                    return fail("unknown fault rule '" + arg(0) + "' (soundtether-sim faults lists them)");
                bool wants = sim_fault_info(e.fault).takes_pattern;
                // A rule that takes bytes must also have takes_pattern set: this test demands two
                // arguments, and a rule without a pattern is held to one. Its number travels in
                // the text field, rewritten from the parsed value, so "007" is kept as "7".
                const bool bytes = sim_fault_takes_bytes(e.fault);
                if (bytes && (args != 2 || !parse_integer(arg(1), 0, 1LL << 48, &v)))
                    return fail("fault rule '" + arg(0) + "' takes a number of bytes");
                if (wants && args != 2) return fail("fault rule '" + arg(0) + "' takes one file-name pattern");
                if (!wants && args != 1) return fail("fault rule '" + arg(0) + "' takes no pattern");
                if (wants) e.text = bytes ? std::to_string(v) : arg(1);
            }
        } else if (name == "fail-call") {
            e.kind = SimEventKind::fail_call;
            // Parsed only to refuse a bad text here with its line number; the event keeps the text
            // itself and spec is dropped.
            SimCountdown spec;
            std::string why;
            if (args != 1) return fail("'fail-call' takes N[:KIND][:persistent]");
            if (!sim_countdown_parse(arg(0), &spec, &why)) return fail("'fail-call': " + why);
            e.text = arg(0);
        } else if (name == "end") {
            e.kind = SimEventKind::end;
            if (args != 0) return fail("'end' takes no arguments");
            ++ends;
        } else {
            return fail("unknown event '" + name + "'");
        }
        events->push_back(e);
    }
    // The line number is that of the last line read, or 0 for an empty file.
    if (ends == 0) {
        *error = path + ":" + std::to_string(line_number) + ": the scenario has no 'end' event";
        return false;
    }
    return true;
}
