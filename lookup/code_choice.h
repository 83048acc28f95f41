// Which mission codes a lookup searches, and in what order.
#pragma once

// A code and its terminating zero.
constexpr unsigned kCodeCapacity = 8;

// The codes a lookup searches, in order: Code, or in "AUTO" settled_code,
// the code the mission tracker settled on, then the live one, then
// FallbackCode; then FallbackCode when it differs. Returns how many (0 to 2),
// written to first and second (each kCodeCapacity bytes).
int searched_codes(const char* settled_code, char* first, char* second);
