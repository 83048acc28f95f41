// Bounded text in fixed buffers: every copy and append stops at the buffer's
// capacity and always leaves the terminator, so a buffer of capacity N never
// holds more than N - 1 characters.
#pragma once

#include <cstdint>

// Lengths are scanned at most this far; a longer text counts as this long.
constexpr std::uint32_t kTextScanLimit = 900;

// Number of characters before the terminator, at most kTextScanLimit.
// A null text has length 0.
std::uint32_t text_length(const char* text);

// Makes buffer empty, then appends text.
void copy_text(char* buffer, std::uint32_t capacity, const char* text);

// Appends text after what buffer holds; a null or empty text appends nothing.
void append_text(char* buffer, std::uint32_t capacity, const char* text);

// Appends the decimal digits of value: no sign, no leading zeros, "0" for
// zero, and "0" for every negative value.
void append_decimal(char* buffer, std::uint32_t capacity, std::int32_t value);

// 1 when the two texts are equal byte for byte (case counts); null is empty.
int text_equal(const char* a, const char* b);

// 1 for an ASCII letter or digit, the characters of a mission code.
int is_letter_or_digit(char c);

// 1 when text is a mission code: five ASCII letters or digits, then its end.
// A null text is none.
int is_mission_code(const char* text);

// 1 when text ends in ".wav", letters in any case, and has at least 4 characters.
int ends_with_wav(const char* text);
