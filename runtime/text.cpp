/*
 * Builds and inspects C strings in buffers the caller owns. copy_text and append_decimal both
 * finish in append_text, which alone decides where a text is cut, so its bound holds for all
 * three.
 */
#include "runtime/text.h"

std::uint32_t text_length(const char* text)
{
    if (!text) return 0;
    std::uint32_t n = 0;
    while (n < kTextScanLimit && text[n] != '\0') ++n;
    return n;
}

void copy_text(char* buffer, std::uint32_t capacity, const char* text)
{
    if (!buffer || capacity == 0) return;
    buffer[0] = '\0';
    append_text(buffer, capacity, text);
}

void append_text(char* buffer, std::uint32_t capacity, const char* text)
{
    if (!buffer || capacity == 0) return;
    // The current length is found without the scan limit: a buffer may hold
    // more than 900 characters (paths of 739, lines of 919).
    std::uint32_t used = 0;
    while (used < capacity - 1 && buffer[used] != '\0') ++used;
    if (text) {
        while (used < capacity - 1 && *text != '\0') buffer[used++] = *text++;
    }
    // Reached on every path past the guard, so a buffer that came without a terminator gets one at
    // capacity - 1.
    buffer[used] = '\0';
}

void append_decimal(char* buffer, std::uint32_t capacity, std::int32_t value)
{
    // The ten digits of 2147483647 and a terminator fit in 12. Digits come out lowest first: 120
    // is gathered as 0, 2, 1 and turned round below.
    char digits[12];
    int n = 0;
    std::uint32_t v = value < 0 ? 0u : static_cast<std::uint32_t>(value);
    do {
        digits[n++] = static_cast<char>('0' + v % 10u);
        v /= 10u;
    } while (v != 0u);
    char text[12];
    for (int i = 0; i < n; ++i) text[i] = digits[n - 1 - i];
    text[n] = '\0';
    append_text(buffer, capacity, text);
}

int text_equal(const char* a, const char* b)
{
    if (!a) a = "";
    if (!b) b = "";
    while (*a != '\0' && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b ? 1 : 0;
}

// Scans without the limit of text_length, so the ending of a text longer than 900 characters is
// still found.
int ends_with_wav(const char* text)
{
    if (!text) return 0;
    std::uint32_t n = 0;
    while (text[n] != '\0') ++n;
    if (n < 4) return 0;
    const char* e = text + n - 4;
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
    return (e[0] == '.' && lower(e[1]) == 'w' && lower(e[2]) == 'a' && lower(e[3]) == 'v') ? 1 : 0;
}

int is_letter_or_digit(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// Stops at the first character that fails, the terminator included, so a short text is not read
// past its end.
int is_mission_code(const char* text)
{
    if (!text) return 0;
    for (int i = 0; i < 5; ++i)
        if (!is_letter_or_digit(text[i])) return 0;
    return text[5] == '\0' ? 1 : 0;
}
