// The minimp3 headers, without the <iostream> they include but never use.
//
// In the Windows DLL that include would pull libstdc++'s stream objects and
// their start-up code (about a megabyte, run at every load inside the game)
// into a plugin that prints nothing. Marking libstdc++'s <iostream> as seen
// keeps them out; the headers need only the fixed-width integers and size_t,
// included here. With another standard library the include goes through.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stddef.h>
#include <stdint.h>

#if defined(__GLIBCXX__) && !defined(_GLIBCXX_IOSTREAM)
#define _GLIBCXX_IOSTREAM 1
#endif

#include "minimp3_ex.h"
