// soundtether-sim: replays a mission's timeline against a real sound folder,
// checks a sound folder, plays one through. Its commands and their options
// are two tables: one loop reads every command's arguments from them, and
// the usage text is made from them.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/sim/sim_countdown.h"
#include "platform/sim/sim_faults.h"
#include "platform/sim/sim_host.h"
#include "tools/check/check_report.h"
#include "tools/check/folder_check.h"
#include "tools/replay/sim_run.h"
#include "tools/sim/dropped_folder.h"
#include "tools/sim/play_through.h"
#include "tools/sim/run_with_outputs.h"

namespace {

// What the command line gave, whichever command reads it.
struct Arguments {
    std::string operand;   // the command's one argument (SCENARIO or CODE)
    std::string game_dir;  // empty: the command's own default
    std::string exe_path = SimRunOptions{}.exe_path;
    std::uint32_t start_tick = SimRunOptions{}.start_tick;
    std::string log;
    std::string mix;
    std::string timeline;
    std::string report;  // --report, or report's -o
    std::string scenario_out;
    std::string fail_call;
    PlayThroughChoice choice;  // --stages, --hold and --objectives
    CheckOptions check;        // --objectives and --balance-lu
    bool trace = false;
    bool json = false;
    bool stats = false;
};

// The commands, as bits of Option::commands.
enum : unsigned { kRun = 1, kCheck = 2, kPlayThrough = 4, kReport = 8 };

// Where an option's value goes: as it is given, as a flag that the option
// sets, or read by a function that refuses what it cannot take (with the
// reason in error, or none for the option's `needs`).
struct Store {
    std::string Arguments::*text;
    bool Arguments::*flag;
    bool (*read)(const std::string& value, Arguments* args, std::string* error);
};
constexpr Store text(std::string Arguments::*field)
{
    return Store{field, nullptr, nullptr};
}
constexpr Store flag(bool Arguments::*field)
{
    return Store{nullptr, field, nullptr};
}
constexpr Store read(bool (*function)(const std::string&, Arguments*, std::string*))
{
    return Store{nullptr, nullptr, function};
}

struct Option {
    const char* name;
    const char* takes;  // the value it takes, as the usage names it; null: none
    unsigned commands;  // the commands that take it
    Store store;
    const char* needs;  // what it needs, said when its value is missing or refused
    const char* help;
};

// A plain decimal number from low to high (a fraction where `out` is one).
template <typename Number>
bool parse_check_number(const std::string& text, double low, double high, Number* out)
{
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || !(value >= low && value <= high)) return false;
    if (static_cast<double>(static_cast<Number>(value)) != value) return false;
    *out = static_cast<Number>(value);
    return true;
}

// A number of seconds with at most three decimals, as milliseconds.
bool parse_seconds(const std::string& text, std::uint32_t limit_ms, std::uint32_t* ms)
{
    if (text.empty() || text.find_first_not_of("0123456789.") != std::string::npos) return false;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (*end != '\0' || !(v > 0) || v * 1000.0 > limit_ms) return false;
    *ms = static_cast<std::uint32_t>(v * 1000.0 + 0.5);
    return *ms > 0;
}

bool read_start_tick(const std::string& text, Arguments* args, std::string* error)
{
    char* end = nullptr;
    const unsigned long long v = std::strtoull(text.c_str(), &end, 10);
    if (text.empty() || text[0] == '-' || *end != '\0' || v > 0xFFFFFFFFull) {
        *error = "--start-tick takes an unsigned 32-bit number";
        return false;
    }
    args->start_tick = static_cast<std::uint32_t>(v);
    return true;
}

bool read_fail_call(const std::string& text, Arguments* args, std::string* error)
{
    SimCountdown spec;
    std::string why;
    if (!sim_countdown_parse(text, &spec, &why)) {
        *error = "--fail-call: " + why;
        return false;
    }
    args->fail_call = text;
    return true;
}

bool read_stages(const std::string& text, Arguments* args, std::string*)
{
    return parse_stage_range(text, &args->choice);
}

bool read_hold(const std::string& text, Arguments* args, std::string*)
{
    return parse_seconds(text, kPlayThroughHoldLimitMs, &args->choice.hold_ms);
}
// The longest --hold, as its message says it.
static_assert(kPlayThroughHoldLimitMs == 3600 * 1000, "--hold's message names its limit");

bool read_objectives(const std::string& text, Arguments* args, std::string*)
{
    if (!parse_check_number(text, 1, 16384, &args->choice.objectives)) return false;
    args->check.objectives = static_cast<int>(args->choice.objectives);
    return true;
}

bool read_balance(const std::string& text, Arguments* args, std::string*)
{
    return parse_check_number(text, 0, 100, &args->check.balance_lu);
}

constexpr unsigned kEveryCommand = kRun | kCheck | kPlayThrough | kReport;

constexpr Option kOptions[] = {
    {"--game-dir", "DIR", kEveryCommand, text(&Arguments::game_dir), "needs a folder",
     "the folder that stands for the game's folder (default: run: the scenario's folder; the other "
     "commands: the current folder)"},
    {"--exe-path", "PATH", kRun, text(&Arguments::exe_path), "needs a path",
     "Windows path of the game executable (default: C:\\Games\\GTA\037San\037Andreas\\gta_sa.exe)"},
    {"--start-tick", "N", kRun, read(read_start_tick), "needs a number",
     "tick count at load, unsigned 32-bit (default: 1000000)"},
    {"--json", nullptr, kCheck, flag(&Arguments::json), "", "the check as JSON, for another program to read"},
    {"-o", "FILE", kReport, text(&Arguments::report), "needs a file",
     "the report page's file (default: CODE-report.html)"},
    {"--stages", "A-B", kPlayThrough | kReport, read(read_stages), "takes A-B, A- or A (stage numbers, A not above B)",
     "visit only stages A to B (A-: from A on; A: only A)"},
    {"--hold", "SECONDS", kPlayThrough | kReport, read(read_hold), "takes seconds above 0, at most 3600",
     "hold each stage for SECONDS"},
    {"--objectives", "N", kCheck | kPlayThrough | kReport, read(read_objectives),
     "needs a number of objectives, 1 to 16384", "the mission has N objectives: the stages beyond them never play"},
    {"--balance-lu", "N", kCheck, read(read_balance), "needs a number of LU, 0 to 100",
     "warn of a voice, narration or effect more than N LU below its stage's music (default 10)"},
    {"--trace", nullptr, kRun | kPlayThrough, flag(&Arguments::trace), "",
     "echo every log line as '<virtual ms>\\t<line>'"},
    {"--log", "FILE", kRun, text(&Arguments::log), "needs a file",
     "also append the plugin's log to FILE (nothing is ever written into the game folder: the run keeps "
     "its changes, the log among them, to itself)"},
    {"--mix", "FILE", kRun | kPlayThrough, text(&Arguments::mix), "needs a file",
     "render everything that sounds to a WAV file (44100 Hz, stereo, 16-bit)"},
    {"--timeline", "FILE", kRun | kPlayThrough, text(&Arguments::timeline), "needs a file",
     "draw the run as an SVG picture: a lane per kind of sound, each sound as a bar named by its file, "
     "failed starts, stage events and log lines on a time axis"},
    {"--report", "FILE", kRun | kPlayThrough, text(&Arguments::report), "needs a file",
     "write the run as one HTML page: the check of the scenario's sound folder, the timeline to zoom "
     "and click, the mix to listen to"},
    {"--scenario-out", "FILE", kPlayThrough, text(&Arguments::scenario_out), "needs a file",
     "keep the scenario that play-through made in FILE, to edit"},
    {"--stats", nullptr, kRun, flag(&Arguments::stats), "",
     "at the end, print on standard error the platform calls by kind and the bytes read, one 'name: "
     "count' per line"},
    {"--fail-call", "N[:KIND][:persistent]", kRun, read(read_fail_call), "needs N[:KIND][:persistent]",
     "make the Nth platform call (of KIND, as --stats names it) fail once, or every call from the Nth on "
     "(soundtether-sim faults lists the kinds)"},
};

struct Command {
    const char* name;
    unsigned bit;         // its bit in Option::commands; 0: it takes no option
    const char* operand;  // its one argument, as the usage names it; null: none
    int (*run)(const Arguments& args);
    const char* about;  // its paragraph of the usage text; null: none
    bool listed;        // shown in the usage text
};

int usage_error(const std::string& message);
int show_usage(const Arguments&);

int list_faults(const Arguments&)
{
    for (int i = 0; i < static_cast<int>(SimFault::count); ++i) {
        const SimFaultInfo& info = sim_fault_info(static_cast<SimFault>(i));
        const char* argument = sim_fault_takes_bytes(static_cast<SimFault>(i)) ? "BYTES"
                               : info.takes_pattern                            ? "PATTERN"
                                                                               : "";
        std::printf("%-20s %-8s %s\n", info.name, argument, info.meaning);
    }
    std::printf(
        "\nfail-call N[:KIND][:persistent] (an event, or run --fail-call from load): the Nth platform call\n"
        "of every kind, or of KIND, fails once, or every call from the Nth on. KIND:\n");
    for (int i = 0; i < static_cast<int>(SimCall::count); ++i)
        std::printf("  %s\n", sim_call_name(static_cast<SimCall>(i)));
    return 0;
}

int run_scenario(const Arguments& args)
{
    SimRunOptions run;
    run.scenario_path = args.operand;
    run.game_dir = args.game_dir;
    run.exe_path = args.exe_path;
    run.start_tick = args.start_tick;
    run.trace_to_stdout = args.trace;
    run.log_path = args.log;
    run.fail_call = args.fail_call;
    // Progress lines are for a person watching, never for a log or a pipe.
    run.show_progress = sim_host_stderr_is_terminal();
    RunOutputs outputs;
    outputs.mix_path = args.mix;
    outputs.timeline_path = args.timeline;
    outputs.report_path = args.report;
    std::string error;
    const int status = run_with_outputs(run, outputs, &error);
    if (status != 0) std::fprintf(stderr, "%s\n", error.c_str());
    // A run that never started has no calls to show.
    if (args.stats && status != 2) std::fputs(platform_call_counts().c_str(), stderr);
    std::fflush(stdout);
    return status;
}

int check_command(const Arguments& args)
{
    std::string code;
    if (!parse_mission_code(args.operand, &code))
        return usage_error("'" + args.operand + "' is not five letters or digits");
    FolderCheck check;
    std::string error;
    if (!check_folder(args.game_dir.empty() ? "." : args.game_dir, code, &check, &error, args.check))
        return usage_error(error);
    const std::string report = args.json ? check_report_json(check) : check_report_text(check);
    std::fwrite(report.data(), 1, report.size(), stdout);
    std::fflush(stdout);
    return check.status();
}

// play-through and report: the same made-up mission, the one printing its
// plan and what was asked, the other writing the page.
int play_through_command(const Arguments& args, bool report)
{
    PlayThroughOptions options;
    options.choice = args.choice;
    if (!args.game_dir.empty()) options.game_dir = args.game_dir;
    if (!parse_mission_code(args.operand, &options.code))
        return usage_error("'" + args.operand + "' is not five letters or digits");
    options.mix_path = args.mix;
    options.timeline_path = args.timeline;
    options.report_path = args.report;
    options.scenario_out = args.scenario_out;
    options.trace_to_stdout = args.trace;
    if (report && options.report_path.empty()) options.report_path = options.code + "-report.html";
    options.show_progress = sim_host_stderr_is_terminal();
    std::string error;
    const int status = play_through(options, &error);
    if (status != 0) std::fprintf(stderr, "soundtether-sim: %s\n", error.c_str());
    if (status == 0 && !options.report_path.empty()) std::printf("report: %s\n", options.report_path.c_str());
    std::fflush(stdout);
    return status;
}

constexpr Command kCommands[] = {
    {"run", kRun, "SCENARIO", run_scenario,
     "run replays SCENARIO, a mission's timeline, against the sound folder of its game folder. Exit status: "
     "0 the scenario ran to its end; 2 usage error or unreadable scenario (nothing ran); 1 it ran but the "
     "mix, the timeline or the report could not be written.",
     true},
    {"check", kCheck, "CODE", check_command,
     "check lists what the plugin will do with every file of CODE's sound folder (and FallbackCode's): its "
     "stage and cue, the route it takes and why, its length, format and level, and every reason it will "
     "never play; then what each cue of each stage resolves to. Exit status: 0 every file plays, 1 some "
     "never will, 2 usage error.",
     true},
    {"play-through", kPlayThrough, "CODE", [](const Arguments& args) { return play_through_command(args, false); },
     "play-through replays a made-up mission that visits every stage of CODE's folder in order, each held "
     "for its longest one-shot or one pass of its loop (4 to 30 s), and prints the plan (--scenario-out "
     "keeps its scenario to edit). CODE is five letters or digits, or SD/CODE; the game folder (--game-dir) "
     "is the current folder unless given.",
     true},
    {"report", kReport, "CODE", [](const Arguments& args) { return play_through_command(args, true); },
     "report plays CODE's folder through as play-through does and writes one HTML page (-o FILE, default "
     "CODE-report.html) that any browser opens from disk: check's verdict and findings, the timeline to "
     "zoom and click, the mix and every file to listen to.",
     true},
    {"faults", 0, nullptr, list_faults,
     "faults lists the faults that a scenario's fail and heal events name, and the kinds of platform call "
     "that --fail-call counts.",
     true},
    {"help", 0, nullptr, show_usage, nullptr, false},
};

constexpr const char* kProgram = "soundtether-sim";
constexpr std::size_t kWidth = 100;
// A space at which a line is never broken (shown as a space).
constexpr char kKeep = '\037';

// Appends words to text, breaking lines before kWidth; a line goes on after
// `indent` spaces.
void wrap(const std::string& words, std::size_t indent, std::string* text)
{
    std::size_t column = text->size() - (text->rfind('\n') == std::string::npos ? 0 : text->rfind('\n') + 1);
    std::size_t at = 0;
    while (at < words.size()) {
        std::size_t end = words.find(' ', at);
        if (end == std::string::npos) end = words.size();
        std::string word = words.substr(at, end - at);
        for (char& c : word)
            if (c == kKeep) c = ' ';
        const bool first = column == 0 || text->back() == ' ';
        if (!first && column + 1 + word.size() > kWidth) {
            *text += "\n" + std::string(indent, ' ');
            column = indent;
        } else if (!first) {
            *text += ' ';
            ++column;
        }
        *text += word;
        column += word.size();
        at = end + 1;
    }
}

// The usage text: each command's line of options, each command's paragraph,
// and every option.
std::string usage()
{
    std::string text;
    for (const Command& c : kCommands) {
        if (!c.listed) continue;
        const std::string head = std::string(text.empty() ? "usage: " : "       ") + kProgram + " " + c.name;
        text += head;
        std::string words;
        for (const Option& o : kOptions)
            if (o.commands & c.bit)
                words += std::string(words.empty() ? "[" : " [") + o.name +
                         (o.takes ? kKeep + std::string(o.takes) : "") + "]";
        if (c.operand) words += std::string(words.empty() ? "" : " ") + c.operand;
        if (!words.empty()) {
            text += ' ';
            wrap(words, head.size() + 1, &text);
        }
        text += "\n";
    }
    text += std::string("       ") + kProgram +
            " FOLDER     (a mission's sound folder, or a game folder: each code folder in it\n"
            "                                  is checked and the report written beside FOLDER)\n\n";
    for (const Command& c : kCommands) {
        if (!c.about) continue;
        wrap(c.about, 2, &text);
        text += "\n";
    }
    text += "\noptions:\n";
    for (const Option& o : kOptions) {
        const std::string name = std::string("  ") + o.name + (o.takes ? std::string(" ") + o.takes : "");
        text += name;
        if (name.size() < 21) {
            text += std::string(21 - name.size(), ' ');
        } else {
            text += "\n" + std::string(21, ' ');
        }
        wrap(o.help, 21, &text);
        text += "\n";
    }
    return text;
}

int usage_error(const std::string& message)
{
    std::fprintf(stderr, "%s: %s\n\n%s", kProgram, message.c_str(), usage().c_str());
    return 2;
}

int show_usage(const Arguments&)
{
    std::fputs(usage().c_str(), stdout);
    return 0;
}

const Command* find_command(const std::string& name)
{
    const std::string wanted = name == "-h" || name == "--help" ? "help" : name;
    for (const Command& c : kCommands)
        if (wanted == c.name) return &c;
    return nullptr;
}

const Option* find_option(const std::string& name, const Command& command)
{
    for (const Option& o : kOptions)
        if ((o.commands & command.bit) && name == o.name) return &o;
    return nullptr;
}

// The command's options and its one argument, from argv[2] on. 0 when read,
// else the usage error's status.
int read_arguments(int argc, char** argv, const Command& command, Arguments* args)
{
    // "scenario" or "code", as the messages name the argument.
    std::string operand = command.operand ? command.operand : "";
    for (char& c : operand) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (const Option* o = find_option(arg, command)) {
            if (o->takes && i + 1 >= argc) return usage_error(std::string(o->name) + " " + o->needs);
            const std::string value = o->takes ? argv[++i] : "";
            std::string error;
            if (o->store.text) args->*o->store.text = value;
            if (o->store.flag) args->*o->store.flag = true;
            if (o->store.read && !o->store.read(value, args, &error))
                return usage_error(error.empty() ? std::string(o->name) + " " + o->needs : error);
        } else if (arg.size() > 1 && arg[0] == '-') {
            return usage_error("unknown option '" + arg + "'");
        } else if (operand.empty()) {
            return usage_error(std::string(command.name) + " takes no argument ('" + arg + "')");
        } else if (args->operand.empty()) {
            args->operand = arg;
        } else {
            return usage_error("more than one " + operand + " given");
        }
    }
    if (!operand.empty() && args->operand.empty()) return usage_error("no " + operand + " given");
    return 0;
}

// A folder dropped onto the program is its only argument: it is checked.
int dropped_folder_command(const std::string& folder)
{
    DroppedFolder dropped;
    std::string error;
    if (!read_dropped_folder(folder, &dropped, &error)) return usage_error(error);
    return check_dropped_folder(dropped);
}

int run_command(int argc, char** argv)
{
    if (argc < 2) return usage_error("no command given");
    const Command* command = find_command(argv[1]);
    if (!command) {
        if (argc == 2 && sim_host_kind(argv[1]) == SimHostKind::directory) return dropped_folder_command(argv[1]);
        return usage_error("unknown command '" + std::string(argv[1]) + "'");
    }
    Arguments args;
    if (const int status = read_arguments(argc, argv, *command, &args)) return status;
    return command->run(args);
}

}  // namespace

int main(int argc, char** argv)
{
    // Names and the report's text are UTF-8, as the arguments are.
    sim_host_console_utf8();
    const int status = run_command(argc, argv);
    // A console that opened for this program alone (a folder dropped on it,
    // a double click) would close before the author could read it.
    if (sim_host_console_is_own()) {
        std::fflush(stdout);
        std::fputs("\nPress Enter to close this window.", stderr);
        std::getchar();
    }
    return status;
}
