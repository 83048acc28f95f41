// soundtether-sim: replays a mission's timeline against a real sound folder.
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

constexpr const char* kUsage =
    "usage: soundtether-sim run [options] SCENARIO\n"
    "       soundtether-sim check [--game-dir DIR] [--json] [--objectives N] [--balance-lu N] CODE\n"
    "       soundtether-sim play-through [--game-dir DIR] [--stages A-B] [--hold SECONDS] [--objectives N]\n"
    "                                    [--mix FILE] [--timeline FILE] [--report FILE] [--trace]\n"
    "                                    [--scenario-out FILE] CODE\n"
    "       soundtether-sim report [--game-dir DIR] [-o FILE] [--stages A-B] [--hold SECONDS]\n"
    "                              [--objectives N] CODE\n"
    "       soundtether-sim faults\n"
    "       soundtether-sim FOLDER     (a mission's sound folder, or a game folder: each code folder in it\n"
    "                                  is checked and the report written beside FOLDER)\n"
    "\n"
    "check lists what the plugin will do with every file of CODE's sound folder (and FallbackCode's):\n"
    "  its stage and cue, the route it takes and why, its length, format and level, and every reason\n"
    "  it will never play; then what each cue of each stage resolves to. Exit status: 0 every file\n"
    "  plays, 1 some never will, 2 usage error. --objectives N: the mission has N objectives (stages\n"
    "  beyond them never play); --balance-lu N: warn of a voice, narration or effect more than N LU\n"
    "  below its stage's music (default 10).\n"
    "play-through replays a made-up mission that visits every stage of CODE's folder in order, each\n"
    "  held for its longest one-shot or one pass of its loop (4 to 30 s), and prints the plan\n"
    "  (--scenario-out keeps its scenario to edit). --stages A-B (or A-, or A) visits only those\n"
    "  stages, --hold holds each for SECONDS, --objectives N visits none beyond the mission's N.\n"
    "  CODE is five letters or digits, or SD/CODE; the game folder (--game-dir) is the current\n"
    "  folder unless given.\n"
    "report plays CODE's folder through as play-through does and writes one HTML page (-o FILE,\n"
    "  default CODE-report.html) that any browser opens from disk: check's verdict and findings,\n"
    "  the timeline to zoom and click, the mix and every file to listen to.\n"
    "\n"
    "options:\n"
    "  --game-dir DIR     the folder that stands for the game's folder (default: the scenario's)\n"
    "  --exe-path PATH    Windows path of the game executable (default: C:\\Games\\GTA San Andreas\\gta_sa.exe)\n"
    "  --start-tick N     tick count at load, unsigned 32-bit (default: 1000000)\n"
    "  --trace            echo every log line as '<virtual ms>\\t<line>'\n"
    "  --log FILE         also append the plugin's log to FILE (nothing is ever written into the game\n"
    "                     folder: the run keeps its changes, the log among them, to itself)\n"
    "  --mix FILE         render everything that sounds to a WAV file (44100 Hz, stereo, 16-bit)\n"
    "  --timeline FILE    draw the run as an SVG picture: a lane per kind of sound, each sound as a\n"
    "                     bar named by its file, failed starts, stage events and log lines on a\n"
    "                     time axis\n"
    "  --report FILE      write the run as one HTML page: the check of the scenario's sound folder,\n"
    "                     the timeline to zoom and click, the mix to listen to\n"
    "  --stats            at the end, print on standard error the platform calls by kind and the\n"
    "                     bytes read, one 'name: count' per line\n"
    "  --fail-call N[:KIND][:persistent]\n"
    "                     make the Nth platform call (of KIND, as --stats names it) fail once,\n"
    "                     or every call from the Nth on (soundtether-sim faults lists the kinds)\n"
    "\n"
    "exit status: 0 the scenario ran to its end; 2 usage error or unreadable scenario (nothing ran);\n"
    "             1 it ran but the mix, the timeline or the report could not be written\n";

int usage_error(const std::string& message)
{
    std::fprintf(stderr, "soundtether-sim: %s\n\n%s", message.c_str(), kUsage);
    return 2;
}

// Takes the value that follows the option at argv[*i] and steps past it;
// false when the option is the last argument.
bool take_value(int argc, char** argv, int* i, std::string* out)
{
    if (*i + 1 >= argc) return false;
    *out = argv[++*i];
    return true;
}

int list_faults()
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

int check_command(int argc, char** argv)
{
    std::string game_dir = ".";
    std::string code_text;
    bool as_json = false;
    CheckOptions options;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        std::string value;
        if (arg == "--json") {
            as_json = true;
        } else if (arg == "--game-dir") {
            if (!take_value(argc, argv, &i, &game_dir)) return usage_error("--game-dir needs a folder");
        } else if (arg == "--objectives") {
            if (!take_value(argc, argv, &i, &value) || !parse_check_number(value, 1, 16384, &options.objectives))
                return usage_error("--objectives needs a number of objectives, 1 to 16384");
        } else if (arg == "--balance-lu") {
            if (!take_value(argc, argv, &i, &value) || !parse_check_number(value, 0, 100, &options.balance_lu))
                return usage_error("--balance-lu needs a number of LU, 0 to 100");
        } else if (arg.size() > 1 && arg[0] == '-') {
            return usage_error("unknown option '" + arg + "'");
        } else if (code_text.empty()) {
            code_text = arg;
        } else {
            return usage_error("more than one code given");
        }
    }
    std::string code;
    if (code_text.empty()) return usage_error("no code given");
    if (!parse_mission_code(code_text, &code)) return usage_error("'" + code_text + "' is not five letters or digits");
    FolderCheck check;
    std::string error;
    if (!check_folder(game_dir, code, &check, &error, options)) return usage_error(error);
    const std::string report = as_json ? check_report_json(check) : check_report_text(check);
    std::fwrite(report.data(), 1, report.size(), stdout);
    std::fflush(stdout);
    return check.status();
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

// play-through and report: the same made-up mission, the one printing its
// plan and what was asked, the other writing the page.
int play_through_command(int argc, char** argv, bool report)
{
    PlayThroughOptions options;
    std::string code_text;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        std::string text;
        if (arg == "--game-dir") {
            if (!take_value(argc, argv, &i, &options.game_dir)) return usage_error("--game-dir needs a folder");
        } else if (arg == "--stages") {
            if (!take_value(argc, argv, &i, &text) || !parse_stage_range(text, &options.choice))
                return usage_error("--stages takes A-B, A- or A (stage numbers, A not above B)");
        } else if (arg == "--hold") {
            if (!take_value(argc, argv, &i, &text) ||
                !parse_seconds(text, kPlayThroughHoldLimitMs, &options.choice.hold_ms))
                return usage_error("--hold takes seconds above 0, at most " +
                                   std::to_string(kPlayThroughHoldLimitMs / 1000));
        } else if (arg == "--objectives") {
            if (!take_value(argc, argv, &i, &text) || !parse_check_number(text, 1, 16384, &options.choice.objectives))
                return usage_error("--objectives needs a number of objectives, 1 to 16384");
        } else if (report && arg == "-o") {
            if (!take_value(argc, argv, &i, &options.report_path)) return usage_error("-o needs a file");
        } else if (!report && arg == "--trace") {
            options.trace_to_stdout = true;
        } else if (!report && arg == "--mix") {
            if (!take_value(argc, argv, &i, &options.mix_path)) return usage_error("--mix needs a file");
        } else if (!report && arg == "--timeline") {
            if (!take_value(argc, argv, &i, &options.timeline_path)) return usage_error("--timeline needs a file");
        } else if (!report && arg == "--report") {
            if (!take_value(argc, argv, &i, &options.report_path)) return usage_error("--report needs a file");
        } else if (!report && arg == "--scenario-out") {
            if (!take_value(argc, argv, &i, &options.scenario_out)) return usage_error("--scenario-out needs a file");
        } else if (arg.size() > 1 && arg[0] == '-') {
            return usage_error("unknown option '" + arg + "'");
        } else if (code_text.empty()) {
            code_text = arg;
        } else {
            return usage_error("more than one code given");
        }
    }
    if (code_text.empty()) return usage_error("no code given");
    if (!parse_mission_code(code_text, &options.code))
        return usage_error("'" + code_text + "' is not five letters or digits");
    if (report && options.report_path.empty()) options.report_path = options.code + "-report.html";
    options.show_progress = sim_host_stderr_is_terminal();
    std::string error;
    const int status = play_through(options, &error);
    if (status != 0) std::fprintf(stderr, "soundtether-sim: %s\n", error.c_str());
    if (status == 0 && !options.report_path.empty()) std::printf("report: %s\n", options.report_path.c_str());
    std::fflush(stdout);
    return status;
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
    const std::string command = argv[1];
    if (command == "--help" || command == "-h" || command == "help") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (command == "faults") return list_faults();
    if (command == "check") return check_command(argc, argv);
    if (command == "play-through") return play_through_command(argc, argv, false);
    if (command == "report") return play_through_command(argc, argv, true);
    if (command != "run") {
        if (argc == 2 && sim_host_kind(command) == SimHostKind::directory) return dropped_folder_command(command);
        return usage_error("unknown command '" + command + "'");
    }

    SimRunOptions options;
    RunOutputs outputs;
    bool stats = false;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        std::string text;
        if (arg == "--trace") {
            options.trace_to_stdout = true;
        } else if (arg == "--stats") {
            stats = true;
        } else if (arg == "--fail-call") {
            SimCountdown spec;
            if (!take_value(argc, argv, &i, &options.fail_call))
                return usage_error("--fail-call needs N[:KIND][:persistent]");
            if (!sim_countdown_parse(options.fail_call, &spec, &text)) return usage_error("--fail-call: " + text);
        } else if (arg == "--mix") {
            if (!take_value(argc, argv, &i, &outputs.mix_path)) return usage_error("--mix needs a file");
        } else if (arg == "--timeline") {
            if (!take_value(argc, argv, &i, &outputs.timeline_path)) return usage_error("--timeline needs a file");
        } else if (arg == "--report") {
            if (!take_value(argc, argv, &i, &outputs.report_path)) return usage_error("--report needs a file");
        } else if (arg == "--log") {
            if (!take_value(argc, argv, &i, &options.log_path)) return usage_error("--log needs a file");
        } else if (arg == "--game-dir") {
            if (!take_value(argc, argv, &i, &options.game_dir)) return usage_error("--game-dir needs a folder");
        } else if (arg == "--exe-path") {
            if (!take_value(argc, argv, &i, &options.exe_path)) return usage_error("--exe-path needs a path");
        } else if (arg == "--start-tick") {
            if (!take_value(argc, argv, &i, &text)) return usage_error("--start-tick needs a number");
            char* end = nullptr;
            unsigned long long v = std::strtoull(text.c_str(), &end, 10);
            if (text.empty() || text[0] == '-' || *end != '\0' || v > 0xFFFFFFFFull)
                return usage_error("--start-tick takes an unsigned 32-bit number");
            options.start_tick = static_cast<std::uint32_t>(v);
        } else if (arg.size() > 1 && arg[0] == '-') {
            return usage_error("unknown option '" + arg + "'");
        } else if (options.scenario_path.empty()) {
            options.scenario_path = arg;
        } else {
            return usage_error("more than one scenario given");
        }
    }
    if (options.scenario_path.empty()) return usage_error("no scenario given");

    // Progress lines are for a person watching, never for a log or a pipe.
    options.show_progress = sim_host_stderr_is_terminal();

    std::string error;
    int status = run_with_outputs(options, outputs, &error);
    if (status != 0) std::fprintf(stderr, "%s\n", error.c_str());
    // A run that never started has no calls to show.
    if (stats && status != 2) std::fputs(platform_call_counts().c_str(), stderr);
    std::fflush(stdout);
    return status;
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
