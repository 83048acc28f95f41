// GetPrivateProfileStringA and GetPrivateProfileIntA as Windows documents
// them: sections and keys without regard to case, surrounding blanks and one
// pair of enclosing quotes removed from values, a missing file, section or
// key giving the default, values cut to the buffer.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/platform.h"
#include "platform/sim/sim_world.h"

namespace {

char fold(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

bool equal_folded(const std::string& a, const char* b)
{
    std::size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (std::size_t i = 0; i < n; ++i)
        if (fold(a[i]) != fold(b[i])) return false;
    return true;
}

std::string trim(const std::string& s)
{
    std::size_t begin = s.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos) return std::string();
    std::size_t end = s.find_last_not_of(" \t\r\n");
    return s.substr(begin, end - begin + 1);
}

// The value of section/key in the file at path; false when the file, the
// section or the key is missing.
bool lookup(const char* path, const char* section, const char* key, std::string* value)
{
    std::string real;
    if (!path || !sim_resolve(path, &real)) return false;
    std::FILE* in = std::fopen(real.c_str(), "rb");
    if (!in) return false;
    bool in_section = false;
    bool found = false;
    char raw[4096];
    while (!found && std::fgets(raw, sizeof raw, in)) {
        std::string line = trim(raw);
        if (line.empty() || line[0] == ';') continue;
        if (line[0] == '[') {
            std::size_t close = line.find(']');
            in_section = close != std::string::npos && equal_folded(trim(line.substr(1, close - 1)), section);
            continue;
        }
        if (!in_section) continue;
        std::size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        if (!equal_folded(trim(line.substr(0, eq)), key)) continue;
        std::string v = trim(line.substr(eq + 1));
        if (v.size() >= 2 && (v[0] == '"' || v[0] == '\'') && v.back() == v[0]) v = v.substr(1, v.size() - 2);
        *value = v;
        found = true;
    }
    std::fclose(in);
    return found;
}

}  // namespace

void os_ini_string(const char* section, const char* key, const char* fallback, char* buffer,
                   std::uint32_t capacity, const char* path)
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
            char c = fold(value[i]);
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
