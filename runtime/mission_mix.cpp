#include "runtime/mission_mix.h"

#include "platform/platform.h"
#include "runtime/log.h"
#include "runtime/runtime_state.h"
#include "runtime/settings.h"
#include "runtime/text.h"

namespace {

constexpr const char* kSection = "Mix";
// A value is a short number: a longer text is cut here and judged as cut.
constexpr std::uint32_t kValueCapacity = 24;
// The key names listed at most; a file of thousands of lines is cut here.
constexpr std::uint32_t kKeyListCapacity = 4096;
// Unknown keys named one by one; the rest share one line.
constexpr int kUnknownKeysNamed = 8;
// What the profile call gives for a missing key: no value read from a file
// holds a line break.
constexpr const char* kMissing = "\n";
// Far outside every range, and within 32 bits.
constexpr std::int64_t kSaturated = 1000000000;

char fold(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

// Key names compared as the profile functions compare them.
int same_key(const char* a, const char* b)
{
    for (;; ++a, ++b) {
        if (fold(*a) != fold(*b)) return 0;
        if (*a == '\0') return 1;
    }
}

int is_blank(char c)
{
    return c == ' ' || c == '\t';
}

// 1 with the value when text is a decimal integer: blanks, an optional sign,
// digits, blanks. A value far out of range saturates.
int parse_integer(const char* text, std::int64_t* value)
{
    std::uint32_t i = 0;
    while (is_blank(text[i])) ++i;
    const bool negative = text[i] == '-';
    if (text[i] == '-' || text[i] == '+') ++i;
    if (text[i] < '0' || text[i] > '9') return 0;
    std::int64_t number = 0;
    for (; text[i] >= '0' && text[i] <= '9'; ++i)
        if (number < kSaturated) number = number * 10 + (text[i] - '0');
    while (is_blank(text[i])) ++i;
    if (text[i] != '\0') return 0;
    if (number > kSaturated) number = kSaturated;
    *value = negative ? -number : number;
    return 1;
}

void log_value_problem(const MixKey& key, const char* value, const char* problem, std::int32_t result)
{
    char line[kLogComposeCapacity];
    copy_text(line, sizeof line, "MIX FILE: ");
    append_text(line, sizeof line, key.key);
    append_text(line, sizeof line, "=");
    append_text(line, sizeof line, value);
    append_text(line, sizeof line, problem);
    append_decimal(line, sizeof line, result);
    log_line(line);
}

// One key: missing keeps the default silently; a value that is no number
// keeps it, one out of range is clamped, each said in the log.
void read_key(const MixKey& key, const char* path, MissionMix* mix)
{
    char value[kValueCapacity];
    os_ini_string(kSection, key.key, kMissing, value, kValueCapacity, path);
    if (text_equal(value, kMissing)) return;
    std::int64_t number = 0;
    if (!parse_integer(value, &number)) {
        log_value_problem(key, value, " is not a number; kept ", mix->*key.field);
        return;
    }
    std::int32_t clamped = static_cast<std::int32_t>(number);
    if (number < key.low) clamped = key.low;
    if (number > key.high) clamped = key.high;
    if (clamped != number) {
        char range[kValueCapacity] = " outside ";
        append_decimal(range, sizeof range, key.low);
        append_text(range, sizeof range, "..");
        append_decimal(range, sizeof range, key.high);
        append_text(range, sizeof range, "; used ");
        log_value_problem(key, value, range, clamped);
    }
    mix->*key.field = clamped;
}

int is_known_key(const char* name)
{
    for (const MixKey& key : kMixKeys)
        if (same_key(name, key.key)) return 1;
    return 0;
}

// Names every key of [Mix] that means nothing here, each once and at most
// kUnknownKeysNamed of them. 0 when the section lists no key at all.
int report_unknown_keys(const char* path)
{
    char list[kKeyListCapacity];
    os_ini_keys(kSection, list, sizeof list, path);
    const char* named[kUnknownKeysNamed];
    int named_count = 0;
    std::uint32_t at = 0;
    // The list ends with an empty name within the buffer.
    for (; at < sizeof list - 1 && list[at] != '\0';) {
        const char* name = list + at;
        while (at < sizeof list - 1 && list[at] != '\0') ++at;
        // A name that reaches the end of a full list may be cut: no name.
        if (at >= sizeof list - 2) break;
        ++at;
        if (is_known_key(name)) continue;
        int seen = 0;
        for (int i = 0; i < named_count; ++i) seen |= same_key(named[i], name);
        if (seen) continue;
        if (named_count == kUnknownKeysNamed) {
            log_line("MIX FILE: more unknown keys, not listed");
            break;
        }
        named[named_count++] = name;
        log_pair("MIX FILE: unknown key ignored: ", name);
    }
    return list[0] != '\0';
}

// 1 when the file's first bytes are a UTF-8 byte-order mark, which the
// profile functions read as part of the first line.
int begins_with_utf8_mark(const char* path)
{
    const OsHandle file = os_file_open_read(path);
    if (file == kNoHandle) return 0;
    std::uint8_t head[3] = {};
    std::uint32_t got = 0;
    const int read = os_file_read(file, head, sizeof head, &got);
    os_file_close(file);
    return read && got == 3 && head[0] == 0xEF && head[1] == 0xBB && head[2] == 0xBF;
}

void log_mix_in_effect(const char* path, const MissionMix& mix)
{
    char line[kLogComposeCapacity];
    copy_text(line, sizeof line, "MISSION MIX: ");
    append_text(line, sizeof line, path);
    for (const MixKey& key : kMixKeys) {
        append_text(line, sizeof line, " ");
        append_text(line, sizeof line, key.key);
        append_text(line, sizeof line, "=");
        append_decimal(line, sizeof line, mix.*key.field);
    }
    log_line(line);
}

}  // namespace

void forget_mission_mix()
{
    runtime.mix.in_effect = MissionMix{};
    runtime.mix.decided = 0;
}

int mission_mix_pending()
{
    return runtime.mix.decided ? 0 : 1;
}

void take_mission_mix(const char* path)
{
    runtime.mix.decided = 1;
    runtime.mix.in_effect = MissionMix{};
    if (!path || path[0] == '\0') return;
    if (!settings.MissionMix) {
        if (!runtime.mix.ignored_logged) {
            log_pair("MISSION MIX IGNORED (MissionMix=0): ", path);
            runtime.mix.ignored_logged = 1;
        }
        return;
    }
    MissionMix mix;
    for (const MixKey& key : kMixKeys) read_key(key, path, &mix);
    if (!report_unknown_keys(path)) {
        log_line(begins_with_utf8_mark(path)
                     ? "MIX FILE: a UTF-8 byte-order mark hides [Mix]; save the file without one"
                     : "MIX FILE: no key in a [Mix] section");
    }
    runtime.mix.in_effect = mix;
    log_mix_in_effect(path, mix);
}
