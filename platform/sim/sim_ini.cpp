// GetPrivateProfileStringA and GetPrivateProfileIntA as Windows documents
// them: sections and keys without regard to case, surrounding blanks and one
// pair of enclosing quotes removed from values, a missing file, section or
// key giving the default, values cut to the buffer.
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "platform/sim/sim_audio_file.h"
#include "platform/sim/sim_disk.h"
#include "platform/sim/sim_names.h"

namespace {

std::string trim(const std::string& s)
{
    std::size_t begin = s.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos) return std::string();
    std::size_t end = s.find_last_not_of(" \t\r\n");
    return s.substr(begin, end - begin + 1);
}

// Windows-1252, the ANSI code page of the machines the game runs on, for the
// characters of a UTF-16 file: 0x80..0x9F are these, the rest of 0..0xFF is
// Latin-1; whatever it lacks reads as '?', as the ANSI profile functions
// give it.
constexpr std::uint16_t kCp1252High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                           0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                           0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                           0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

char ansi_of(unsigned unit)
{
    if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF)) return static_cast<char>(unit);
    for (unsigned i = 0; i < 32; ++i)
        if (kCp1252High[i] == unit) return static_cast<char>(0x80 + i);
    return '?';
}

// The file's text as the profile functions read it: a file that begins with
// the UTF-16 little-endian byte-order mark is read as UTF-16 (in the ANSI
// code page), any other as bytes. A line runs to its line break, however
// long.
bool read_ini_text(const char* path, std::string* text)
{
    text->clear();
    std::string real;
    if (!path || sim_path_kind(path, &real) != SimPathKind::file) return false;
    std::vector<std::uint8_t> bytes;
    if (!sim_read_real_file(real, &bytes)) return true;  // a device or a FIFO holds nothing
    if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
        for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
            const unsigned unit = bytes[i] | (bytes[i + 1] << 8);
            if (unit >= 0xDC00 && unit <= 0xDFFF) continue;  // a pair's second half: one '?' for both
            text->push_back(ansi_of(unit));
        }
    } else {
        text->assign(bytes.begin(), bytes.end());
    }
    return true;
}

// Every key of the section in the file at path, in file order, as
// (name, value); a section that appears twice counts as one. Empty when the
// file or the section is missing.
std::vector<std::pair<std::string, std::string>> section_keys(const char* path, const char* section)
{
    std::vector<std::pair<std::string, std::string>> keys;
    std::string text;
    if (!read_ini_text(path, &text)) return keys;
    bool in_section = false;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string line = trim(text.substr(at, end - at));
        at = end + 1;
        if (line.empty() || line[0] == ';') continue;
        if (line[0] == '[') {
            std::size_t close = line.find(']');
            in_section = close != std::string::npos && sim_names_equal(trim(line.substr(1, close - 1)), section);
            continue;
        }
        if (!in_section) continue;
        std::size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string v = trim(line.substr(eq + 1));
        if (v.size() >= 2 && (v[0] == '"' || v[0] == '\'') && v.back() == v[0]) v = v.substr(1, v.size() - 2);
        keys.emplace_back(trim(line.substr(0, eq)), v);
    }
    return keys;
}

// The value of section/key in the file at path; false when the file, the
// section or the key is missing.
bool lookup(const char* path, const char* section, const char* key, std::string* value)
{
    for (const auto& entry : section_keys(path, section)) {
        if (!sim_names_equal(entry.first, key)) continue;
        *value = entry.second;
        return true;
    }
    return false;
}

}  // namespace

void os_ini_string(const char* section, const char* key, const char* fallback, char* buffer, std::uint32_t capacity,
                   const char* path)
{
    if (capacity == 0) return;
    std::string value;
    if (!lookup(path, section, key, &value)) value = fallback ? fallback : "";
    std::size_t n = value.size() < capacity - 1 ? value.size() : capacity - 1;
    std::memcpy(buffer, value.data(), n);
    buffer[n] = '\0';
}

std::int32_t os_ini_int(const char* section, const char* key, std::int32_t fallback, const char* path)
{
    std::string value;
    if (!lookup(path, section, key, &value)) return fallback;
    // A sign, then decimal digits (or 0x and hex digits); whatever follows the
    // number is ignored and a value that is no number reads as 0.
    std::size_t i = 0;
    bool negative = false;
    if (i < value.size() && (value[i] == '-' || value[i] == '+')) negative = value[i++] == '-';
    std::uint32_t result = 0;
    if (i + 1 < value.size() && value[i] == '0' && (value[i + 1] == 'x' || value[i + 1] == 'X')) {
        for (i += 2; i < value.size(); ++i) {
            char c = sim_fold_char(value[i]);
            int digit = (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : -1;
            if (digit < 0) break;
            result = result * 16u + static_cast<std::uint32_t>(digit);
        }
    } else {
        for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i)
            result = result * 10u + static_cast<std::uint32_t>(value[i] - '0');
    }
    if (negative) result = 0u - result;
    return static_cast<std::int32_t>(result);
}

void os_ini_keys(const char* section, char* buffer, std::uint32_t capacity, const char* path)
{
    if (capacity < 2) return;
    std::string list;
    for (const auto& entry : section_keys(path, section)) {
        if (entry.first.empty()) continue;
        list += entry.first;
        list.push_back('\0');
    }
    // The last name that does not fit is cut, and the list still ends; an
    // empty list is two zeros, as the win32 side leaves it.
    if (list.size() + 1 > capacity) {
        list.resize(capacity - 2);
        list.push_back('\0');
    }
    list.push_back('\0');
    if (list.size() == 1) list.push_back('\0');
    std::memcpy(buffer, list.data(), list.size());
}
