/*
 * Turns Windows-1252 bytes into UTF-8 one at a time: each escaper first handles the characters its
 * target syntax reserves, then sends the rest through code_point and append_utf8.
 */
#include "tools/render/markup_text.h"

#include <cstdint>
#include <cstdio>

namespace {

// Indexed by byte minus 0x80, so 0x80 gives U+20AC; the five bytes that Windows-1252 leaves
// undefined give U+FFFD.
constexpr std::uint16_t kCp1252High[32] = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178,
};

// Three bytes are enough because no caller passes a code point above 0xFFFD; 0x20AC becomes E2 82
// AC.
void append_utf8(std::string* out, std::uint32_t cp)
{
    if (cp < 0x80) {
        *out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        *out += static_cast<char>(0xC0 | (cp >> 6));
        *out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        *out += static_cast<char>(0xE0 | (cp >> 12));
        *out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Outside 0x80 to 0x9F a byte equals its code point: 0xE9 is U+00E9.
std::uint32_t code_point(unsigned char c)
{
    return c >= 0x80 && c < 0xA0 ? kCp1252High[c - 0x80] : c;
}

}  // namespace

std::string xml_text(const std::string& ansi)
{
    std::string out;
    out.reserve(ansi.size());
    for (char ch : ansi) {
        // Where char is signed, a byte from 0x80 up would otherwise be negative and miss the
        // table's range.
        const unsigned char c = static_cast<unsigned char>(ch);
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&apos;";
            break;
        case '\n':
            out += '\n';
            break;
        default:
            // Tab and carriage return become U+FFFD too.
            append_utf8(&out, c < 0x20 || c == 0x7F ? 0xFFFD : code_point(c));
        }
    }
    return out;
}

std::string json_text(const std::string& ansi)
{
    std::string out = "\"";
    for (char ch : ansi) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (c < 0x20 || c == '<' || c == '>' || c == '&') {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
        } else {
            append_utf8(&out, code_point(c));
        }
    }
    return out + "\"";
}
