// The read-only private mapping that the mixdown makes of a sound file, on
// Windows (which has no mmap): a view of a file mapping of the same file.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <io.h>

#include <cstddef>

#ifndef O_CLOEXEC
#define O_CLOEXEC 0  // Windows' handles are not inherited unless asked
#endif
#define PROT_READ 1
#define MAP_PRIVATE 2
#define MAP_FAILED (reinterpret_cast<void*>(-1))

inline void* mmap(void*, std::size_t size, int, int, int fd, long long)
{
    HANDLE file = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    if (file == INVALID_HANDLE_VALUE) return MAP_FAILED;
    HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    if (!mapping) return MAP_FAILED;
    void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, size);
    CloseHandle(mapping);  // the view keeps the mapping
    return view ? view : MAP_FAILED;
}

inline int munmap(void* view, std::size_t)
{
    return UnmapViewOfFile(view) ? 0 : -1;
}
