/*
 * Decides which platform call fails by comparing the running call counters with a baseline taken
 * at arming. Text is parsed into a spec, and arming copies that into sim.countdown, which each
 * later query reads. The counters are only read here, so a caller must raise its own before it
 * asks.
 */
#include "platform/sim/sim_countdown.h"

#include <cstdlib>

#include "platform/sim/sim_names.h"
#include "platform/sim/sim_state.h"

namespace {

// Indexed by SimCall's value, so the order must follow the enum; the assertion below checks only
// the number of names.
constexpr const char* kCallNames[] = {
    "attribute_queries", "listings",      "listing_steps", "file_opens",        "file_reads",
    "mci_commands",      "waveout_calls", "allocations",   "game_memory_reads",
};
static_assert(sizeof kCallNames / sizeof kCallNames[0] == static_cast<std::size_t>(SimCall::count),
              "one name per kind of call");

// Baseline and later index both come from here, so their difference counts the same calls.
std::uint64_t counted(const SimCountdown& c)
{
    return c.every_kind ? sim_call_total() : sim_call_count(c.kind);
}

}  // namespace

const char* sim_call_name(SimCall kind)
{
    return kCallNames[static_cast<int>(kind)];
}

bool sim_call_by_name(const std::string& name, SimCall* kind)
{
    for (int i = 0; i < static_cast<int>(SimCall::count); ++i) {
        if (name == kCallNames[i]) {
            *kind = static_cast<SimCall>(i);
            return true;
        }
    }
    return false;
}

std::uint64_t sim_call_count(SimCall kind)
{
    const SimFileCalls& f = sim.file_calls;
    const SimOtherCalls& o = sim.other_calls;
    switch (kind) {
    case SimCall::attribute_queries:
        return f.attribute_queries;
    case SimCall::listings:
        return f.listings;
    case SimCall::listing_steps:
        return f.listing_steps;
    case SimCall::file_opens:
        return f.file_opens;
    case SimCall::file_reads:
        return f.file_reads;
    case SimCall::mci_commands:
        return o.mci_commands;
    case SimCall::waveout_calls:
        return o.waveout_calls;
    case SimCall::allocations:
        return o.allocations;
    case SimCall::game_memory_reads:
        return o.game_memory_reads;
    case SimCall::count:
        break;
    }
    return 0;
}

std::uint64_t sim_call_total()
{
    std::uint64_t total = 0;
    for (int i = 0; i < static_cast<int>(SimCall::count); ++i) total += sim_call_count(static_cast<SimCall>(i));
    return total;
}

bool sim_countdown_parse(const std::string& text, SimCountdown* spec, std::string* error)
{
    *spec = SimCountdown{};
    // Set before the text is checked, so after a false answer the spec must not be used.
    spec->armed = 1;
    spec->every_kind = 1;
    std::size_t at = text.find(':');
    const std::string number = text.substr(0, at);
    char* end = nullptr;
    const unsigned long long n = std::strtoull(number.c_str(), &end, 10);
    // strtoull would take leading blanks or a sign, so the first character must be a digit. An
    // overflowing number comes back as the largest value and fails the upper bound.
    if (number.empty() || number[0] < '0' || number[0] > '9' || *end != '\0' || n == 0 || n > (1ULL << 48)) {
        *error = "'" + number + "' is not a call number from 1";
        return false;
    }
    spec->n = n;
    // For "3:file_reads:persistent" the first pass sets the kind and the second the flag. A
    // trailing colon gives an empty word, which is refused.
    while (at != std::string::npos) {
        const std::size_t from = at + 1;
        at = text.find(':', from);
        const std::string word = text.substr(from, at == std::string::npos ? std::string::npos : at - from);
        // every_kind also means that no kind was named yet, so a kind may come once and only
        // before "persistent".
        if (word == "persistent" && !spec->persistent) {
            spec->persistent = 1;
        } else if (spec->every_kind && !spec->persistent && sim_call_by_name(word, &spec->kind)) {
            spec->every_kind = 0;
        } else {
            *error = "'" + word + "' is neither a kind of call (as --stats names them) nor 'persistent'";
            return false;
        }
    }
    return true;
}

void sim_countdown_arm(const SimCountdown& spec)
{
    sim.countdown = spec;
    sim.countdown.armed = 1;
    sim.countdown.failed = 0;
    // Armed after 40 calls with n = 3, the call that raises the count to 43 fails.
    sim.countdown.baseline = counted(spec);
}

void sim_countdown_arm_text(const std::string& text)
{
    SimCountdown spec;
    std::string error;
    // Text that does not parse leaves the present countdown as it was.
    if (sim_countdown_parse(text, &spec, &error)) sim_countdown_arm(spec);
}

void sim_countdown_disarm()
{
    sim.countdown = SimCountdown{};
}

bool sim_call_fails(SimCall kind)
{
    SimCountdown& c = sim.countdown;
    if (!c.armed || (!c.every_kind && kind != c.kind)) return false;
    const std::uint64_t index = counted(c) - c.baseline;  // this call's number since arming
    // If the Nth number falls on a call that never asks, a single failure is missed, while a
    // persistent one starts at the next matching call that asks.
    if (index == c.n || (c.persistent && index > c.n)) {
        ++c.failed;
        return true;
    }
    return false;
}

bool sim_mci_call_fails(const char* command)
{
    const char* p = command ? command : "";
    while (*p == ' ') ++p;
    const char* close = "close";
    int i = 0;
    while (close[i] != '\0' && sim_fold_char(p[i]) == close[i]) ++i;
    // The word must end here, so "closed" is not taken for a close.
    if (close[i] == '\0' && (p[i] == ' ' || p[i] == '\0')) return false;
    return sim_call_fails(SimCall::mci_commands);
}
