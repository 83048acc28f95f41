// The one translation unit that compiles the minimp3 decoder (its headers
// carry the implementation behind MINIMP3_IMPLEMENTATION and are C++ in this
// copy).
//
// The decoder's allocations (only its whole-buffer loader makes any: the
// tests keep it as the reference that the streaming decoder must match) are
// mapped to the platform's decoder heap here, which on Windows is the C
// runtime's own malloc and realloc, so a buffer is released with the
// matching free (os_decoder_free) and the simulated world can count the
// buffers that live.
//
// Every standard header the decoder uses is included before the mapping, so
// only the decoder's own code sees it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdlib.h>
#include <string.h>
#if (defined(__i386__) || defined(__x86_64__)) && defined(__SSE2__)
#include <immintrin.h>
#endif

#include "platform/platform.h"

#define malloc(size) os_decoder_malloc(size)
#define realloc(memory, size) os_decoder_realloc((memory), (size))
#define free(memory) os_decoder_free((void*)(memory))

// No file loaders: the program hands the decoder a buffer it has read itself,
// and the loaders would bring in the platform's file headers.
#define MINIMP3_NO_STDIO
#define MINIMP3_IMPLEMENTATION
#include "platform/minimp3/minimp3_headers.h"
