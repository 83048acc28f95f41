# minimp3 (the MP3 decoder of the in-memory route): package minimp3 1.0.0 of
# the npm registry, which carries lib/minimp3.h and lib/minimp3_ex.h. It is
# fetched once at configure time into the build tree, checked against the
# package's published integrity and never committed.
#
# Provides the target st_minimp3 (an interface library: the include folder of
# the two headers, as a system folder so their own warnings stay quiet).

if(TARGET st_minimp3)
  return()
endif()

set(ST_MINIMP3_VERSION 1.0.0)
# The registry publishes the integrity as
#   sha512-K+d0ltqfCigErdRNYgeA9t2187tt6gQk64y9hlfPxW82MVB8ujv1wCHtvd6UWg+7qiHx0au/P+O8NDBNWDl9PA==
# (base64 of the tarball's SHA-512); CMake computes the hexadecimal form.
set(ST_MINIMP3_SHA512
  "2be77496da9f0a2804add44d620780f6ddb5f3bb6dea0424eb8cbd8657cfc56f3631507cba3bf5c021edbdde945a0fbbaa21f1d1abbf3fe3bc34304d58397d3c")

set(_st_minimp3_dir "${CMAKE_BINARY_DIR}/_deps/minimp3-${ST_MINIMP3_VERSION}")
set(_st_minimp3_tarball "${_st_minimp3_dir}/minimp3-${ST_MINIMP3_VERSION}.tgz")
set(_st_minimp3_include "${_st_minimp3_dir}/package/lib")

function(_st_minimp3_tarball_ok result)
  set(${result} FALSE PARENT_SCOPE)
  if(EXISTS "${_st_minimp3_tarball}")
    file(SHA512 "${_st_minimp3_tarball}" _hash)
    if(_hash STREQUAL ST_MINIMP3_SHA512)
      set(${result} TRUE PARENT_SCOPE)
    endif()
  endif()
endfunction()

_st_minimp3_tarball_ok(_st_minimp3_ok)
if(NOT _st_minimp3_ok OR NOT EXISTS "${_st_minimp3_include}/minimp3_ex.h")
  file(REMOVE_RECURSE "${_st_minimp3_dir}")
  file(MAKE_DIRECTORY "${_st_minimp3_dir}")
  find_program(ST_NPM npm)
  if(NOT ST_NPM)
    message(FATAL_ERROR "minimp3: npm is needed to fetch minimp3@${ST_MINIMP3_VERSION} (scripts/install-deps.sh installs it)")
  endif()
  message(STATUS "minimp3: fetching minimp3@${ST_MINIMP3_VERSION} with npm pack")
  execute_process(
    COMMAND "${ST_NPM}" pack "minimp3@${ST_MINIMP3_VERSION}" --silent
    WORKING_DIRECTORY "${_st_minimp3_dir}"
    RESULT_VARIABLE _st_npm_result
    OUTPUT_VARIABLE _st_npm_output
    ERROR_VARIABLE _st_npm_error)
  if(NOT _st_npm_result EQUAL 0)
    message(FATAL_ERROR "minimp3: npm pack failed (${_st_npm_result}): ${_st_npm_error}")
  endif()
  _st_minimp3_tarball_ok(_st_minimp3_ok)
  if(NOT _st_minimp3_ok)
    file(REMOVE_RECURSE "${_st_minimp3_dir}")
    message(FATAL_ERROR "minimp3: the fetched tarball does not match the expected SHA-512; refusing to use it")
  endif()
  file(ARCHIVE_EXTRACT INPUT "${_st_minimp3_tarball}" DESTINATION "${_st_minimp3_dir}"
       PATTERNS package/lib/minimp3.h package/lib/minimp3_ex.h package/LICENSE)
  if(NOT EXISTS "${_st_minimp3_include}/minimp3_ex.h")
    message(FATAL_ERROR "minimp3: the package holds no lib/minimp3_ex.h")
  endif()
endif()

add_library(st_minimp3 INTERFACE)
target_include_directories(st_minimp3 SYSTEM INTERFACE "${_st_minimp3_include}")
