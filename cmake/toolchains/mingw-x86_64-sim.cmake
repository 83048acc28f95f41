# The Windows simulator: the x86_64 toolchain, and the static libraries that
# scripts/build-win-deps.sh cross-builds into a cache folder outside the
# source tree (the same folder that script chooses).
include(${CMAKE_CURRENT_LIST_DIR}/mingw-x86_64.cmake)

if(DEFINED ENV{SOUNDTETHER_WIN_DEPS_DIR})
  set(ST_WIN_DEPS_DIR "$ENV{SOUNDTETHER_WIN_DEPS_DIR}")
elseif(DEFINED ENV{XDG_CACHE_HOME})
  set(ST_WIN_DEPS_DIR "$ENV{XDG_CACHE_HOME}/soundtether/win-deps-x86_64")
else()
  set(ST_WIN_DEPS_DIR "$ENV{HOME}/.cache/soundtether/win-deps-x86_64")
endif()
list(APPEND CMAKE_FIND_ROOT_PATH "${ST_WIN_DEPS_DIR}")
# pkg-config reads the cross-built libraries' files only, never the host's.
set(ENV{PKG_CONFIG_LIBDIR} "${ST_WIN_DEPS_DIR}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
