/*
 * Turns a scenario's text into a list of events, line by line, and stops at the first line it
 * refuses. parse_scenario cuts off the comment, splits the rest into words, reads the time and
 * hands the name and arguments to read_event, which picks the reader for disk, fault or game
 * events. The readers fill the one SimEvent they are given and pass a bare reason back through
 * why; parse_scenario puts the file and line in front. A list returned with true is not empty, its
 * times never decrease and its one end event is last.
 */
#include "tools/replay/scenario.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/platform.h"
#include "platform/sim/sim_countdown.h"
#include "platform/sim/sim_host.h"

namespace {

namespace fs = std::filesystem;

bool parse_integer(const std::string& text, long long low, long long high, long long* value)
{
    // An empty word can come from a pair of quotes with nothing between them. strtoll would return
    // 0 for it with end on the terminator, so without this test it would pass as the number 0.
    if (text.empty()) return false;
    // strtoll sets errno on overflow but does not clear it on success, so an old error would
    // otherwise refuse a good number.
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(text.c_str(), &end, 10);
    // The whole word must be the number: '12x' stops at the x and is refused. Both bounds are
    // allowed values, and value is written only once these tests have passed.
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
    if (path.empty() || path[0] == '/' || path[0] == '\\') return false;
    if (path.size() >= 2 && path[1] == ':') return false;
    std::string part;
    // Runs one step past the last character, so the end of the path closes the last part as a
    // separator would. In 'a/..' the part '..' is only compared at i = 4, the path's length.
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
            // Quotes may open in the middle of a word: a"b c"d becomes the single word ab cd, and
            // "" alone becomes an empty word.
            if (line[i] == '"') {
                const std::size_t close = line.find('"', i + 1);
                if (close == std::string::npos) return false;
                word.append(line, i + 1, close - i - 1);
                i = close + 1;
            } else {
                word += line[i++];
            }
        }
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
    std::error_code ec;
    const fs::path base = fs::canonical(fs::u8path(folder), ec);
    if (ec) return false;
    // canonical fails on a path that does not exist, and works out links and '..' so that both
    // paths compare by where they really lead.
    const fs::path file = fs::canonical(fs::u8path(source), ec);
    if (ec) return false;
    auto b = base.begin();
    auto f = file.begin();
    // Compares part by part, not as text, so a folder 'ab' does not count as inside 'a'. Reaching
    // the end of base with every part equal means that the file lies under it.
    for (; b != base.end(); ++b, ++f)
        if (f == file.end() || *f != *b) return false;
    *resolved = file.u8string();
    // The caller passes the same string as source and resolved; that works because source is last
    // read before resolved is written.
    return true;
}

using Words = std::vector<std::string>;

// The events that write the game's state: its globals, keys, pause, menu,
// sliders and version. False, with why, for wrong arguments or a name that
// is no event.
bool read_game_event(const std::string& name, const Words& args, SimEvent* e, std::string* why)
{
    long long v = 0;
    auto fail = [&](const std::string& reason) {
        *why = reason;
        return false;
    };
    if (name == "mission" || name == "objective") {
        e->kind = name == "mission" ? SimEventKind::mission : SimEventKind::objective;
        if (args.size() != 1 || !parse_integer(args[0], INT32_MIN, INT32_MAX, &v))
            return fail("'" + name + "' takes one 32-bit integer");
        e->number = v;
    } else if (name == "code") {
        e->kind = SimEventKind::code;
        if (args.size() > 1) return fail("'code' takes one text without blanks, or nothing");
        if (args.size() == 1) e->text = args[0];
        if (e->text.size() > 8) return fail("a code text holds at most 8 bytes");
    } else if (name == "global") {
        e->kind = SimEventKind::global;
        long long index = 0;
        if (args.size() != 2 || !parse_integer(args[0], 0, kSimGlobalCount - 1, &index) ||
            !parse_integer(args[1], INT32_MIN, INT32_MAX, &v))
            return fail("'global' takes an index from 0 to 16001 and a 32-bit integer");
        // Here number is the index and number2 the value to write; the other events in this
        // function that carry a value keep it in number.
        e->number = index;
        e->number2 = v;
    } else if (name == "keydown" || name == "keyup" || name == "press") {
        e->kind = name == "keydown" ? SimEventKind::keydown
                  : name == "keyup" ? SimEventKind::keyup
                                    : SimEventKind::press;
        if (args.size() != 1 || !parse_key(args[0], &e->key)) return fail("'" + name + "' takes F10 or F11");
    } else if (name == "pause" || name == "menu") {
        e->kind = name == "pause" ? SimEventKind::pause : SimEventKind::menu;
        if (args.size() != 1 || !parse_integer(args[0], 0, 1, &v)) return fail("'" + name + "' takes 0 or 1");
        e->number = v;
    } else if (name == "radio-volume" || name == "sfx-volume") {
        e->kind = name == "radio-volume" ? SimEventKind::radio_volume : SimEventKind::sfx_volume;
        if (args.size() != 1 || !parse_integer(args[0], 0, 64, &v))
            return fail("'" + name + "' takes a slider value from 0 to 64");
        e->number = v;
    } else if (name == "game-version") {
        e->kind = SimEventKind::game_version;
        if (args.size() != 1 || (args[0] != "us10" && args[0] != "other"))
            return fail("'game-version' takes us10 or other");
        e->number = args[0] == "us10" ? 1 : 0;
    } else {
        return fail("unknown event '" + name + "'");
    }
    return true;
}

// put and remove: files of the simulated disk. base is the scenario's folder.
bool read_disk_event(const std::string& name, const Words& args, const std::string& base, SimEvent* e, std::string* why)
{
    auto fail = [&](const std::string& reason) {
        *why = reason;
        return false;
    };
    if (name == "put") {
        e->kind = SimEventKind::put;
        if (args.size() < 1 || args.size() > 2)
            return fail("'put' takes a path in the game folder and an optional source file");
        if (!safe_game_path(args[0])) return fail("'" + args[0] + "' is not a path inside the game folder");
        e->text = args[0];
        if (args.size() == 2) {
            // Sources come from the scenario's folder, never from elsewhere on the machine.
            if (!safe_game_path(args[1]))
                return fail("source file '" + args[1] + "' is not a path inside the scenario's folder");
            // The checks go from the text to the disk: the path's form, then whether a regular
            // file is there, then where its links end. e->source finishes as the resolved path,
            // not the one written in the scenario.
            e->source = base + "/" + args[1];
            if (!is_regular_file(e->source)) return fail("source file '" + args[1] + "' cannot be read");
            // Nor through a link that leads out of it.
            if (!resolve_inside(base, e->source, &e->source))
                return fail("source file '" + args[1] + "' leads out of the scenario's folder");
        }
        return true;
    }
    e->kind = SimEventKind::remove;
    if (args.size() != 1) return fail("'remove' takes a path in the game folder");
    if (!safe_game_path(args[0])) return fail("'" + args[0] + "' is not a path inside the game folder");
    e->text = args[0];
    return true;
}

// fail, heal and fail-call: the fault rules.
bool read_fault_event(const std::string& name, const Words& args, SimEvent* e, std::string* why)
{
    auto fail = [&](const std::string& reason) {
        *why = reason;
        return false;
    };
    if (name == "fail-call") {
        e->kind = SimEventKind::fail_call;
        SimCountdown spec;
        std::string countdown_why;
        if (args.size() != 1) return fail("'fail-call' takes N[:KIND][:persistent]");
        // Parsed here only to refuse a bad text with its line number; spec is dropped and the
        // event keeps the text.
        if (!sim_countdown_parse(args[0], &spec, &countdown_why)) return fail("'fail-call': " + countdown_why);
        e->text = args[0];
        return true;
    }
    e->kind = name == "fail" ? SimEventKind::fail : SimEventKind::heal;
    if (args.empty()) {
        if (name == "fail") return fail("'fail' takes a fault rule (soundtether-sim faults lists them)");
        e->heal_all = true;
        return true;
    }
    if (!sim_fault_by_name(args[0], &e->fault))
        return fail("unknown fault rule '" + args[0] + "' (soundtether-sim faults lists them)");
    long long v = 0;
    const bool wants = sim_fault_info(e->fault).takes_pattern;
    const bool bytes = sim_fault_takes_bytes(e->fault);
    // A byte count runs from 0 to 2^48. The two tests below apply to byte rules as well, so such a
    // rule is accepted only if its takes_pattern is set. A 'heal' that names a rule goes through
    // the same tests as 'fail', arguments included.
    if (bytes && (args.size() != 2 || !parse_integer(args[1], 0, 1LL << 48, &v)))
        return fail("fault rule '" + args[0] + "' takes a number of bytes");
    if (wants && args.size() != 2) return fail("fault rule '" + args[0] + "' takes one file-name pattern");
    if (!wants && args.size() != 1) return fail("fault rule '" + args[0] + "' takes no pattern");
    // The byte count is stored as freshly written decimal text, so '007' becomes '7'; a pattern is
    // kept as it stands.
    if (wants) e->text = bytes ? std::to_string(v) : args[1];
    return true;
}

// One event from its name and arguments.
bool read_event(const std::string& name, const Words& args, const std::string& base, SimEvent* e, std::string* why)
{
    if (name == "put" || name == "remove") return read_disk_event(name, args, base, e, why);
    if (name == "fail" || name == "heal" || name == "fail-call") return read_fault_event(name, args, e, why);
    if (name == "end") {
        e->kind = SimEventKind::end;
        if (args.empty()) return true;
        *why = "'end' takes no arguments";
        return false;
    }
    // Names not claimed above land here, so read_game_event is also the one that refuses unknown
    // events.
    return read_game_event(name, args, e, why);
}

// The time that begins a line: milliseconds, within the longest replay, never
// before the line above's.
bool read_time(const std::string& word, std::uint64_t last_time, std::uint64_t* time, std::string* why)
{
    long long value = 0;
    // The limit here is far above the longest replay, so that a time which is merely too late,
    // such as 700000000, gets the more exact reason below.
    if (!parse_integer(word, 0, 1LL << 48, &value)) {
        *why = "'" + word + "' is not a time in milliseconds";
        return false;
    }
    *time = static_cast<std::uint64_t>(value);
    if (*time > kScenarioMaxMs) {
        *why = "'" + word + "' is later than the longest replay, " + std::to_string(kScenarioMaxMs) + " ms (one week)";
        return false;
    }
    // Equal times pass, so several events can share a millisecond and keep the file's order in the
    // list.
    if (*time < last_time) {
        *why = "times must never decrease";
        return false;
    }
    return true;
}

}  // namespace

bool parse_scenario(const std::string& path, std::vector<SimEvent>* events, std::string* error)
{
    events->clear();
    std::ifstream in(path);
    if (!in) {
        *error = path + ":0: cannot be read";
        return false;
    }
    const std::string base = folder_of(path);
    std::string raw, why;
    int line_number = 0;
    int ends = 0;
    std::uint64_t last_time = 0;
    auto fail = [&](const std::string& reason) {
        *error = path + ":" + std::to_string(line_number) + ": " + reason;
        return false;
    };

    while (std::getline(in, raw)) {
        ++line_number;
        // Without a '#' find gives npos, and substr then takes the whole line. The cut comes
        // before the quotes are read, so a '#' inside quotes starts a comment as well.
        std::string line = raw.substr(0, raw.find('#'));
        Words w;
        if (!split_words(line, &w)) return fail("a double quote is not closed");
        if (w.empty()) continue;
        // Tested before the time is read, so after 'end' even a line with a bad time gets this
        // reason; blank lines and comments are still allowed.
        if (ends > 0) return fail("events after 'end'; 'end' must be the last event");
        SimEvent e{};
        if (!read_time(w[0], last_time, &e.time_ms, &why)) return fail(why);
        last_time = e.time_ms;
        if (w.size() < 2) return fail("an event is missing after the time");
        e.line = line_number;
        if (!read_event(w[1], Words(w.begin() + 2, w.end()), base, &e, &why)) return fail(why);
        if (e.kind == SimEventKind::end) ++ends;
        events->push_back(e);
    }
    // plan_sim_run takes events.back() without a test, which holds because a list without 'end',
    // an empty one included, is refused here.
    if (ends == 0) {
        *error = path + ":" + std::to_string(line_number) + ": the scenario has no 'end' event";
        return false;
    }
    return true;
}
