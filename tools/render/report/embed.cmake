# Turns the report page's files into a C++ header of char arrays, so the
# simulator carries them: cmake -DOUT=header -DNAMES="kName=file,..." -P embed.cmake
set(text "// Made by tools/render/report/embed.cmake from tools/render/report/; edit those.\n#pragma once\n")
string(REPLACE "," ";" NAMES "${NAMES}")
foreach(pair IN LISTS NAMES)
  string(REPLACE "=" ";" parts "${pair}")
  list(GET parts 0 name)
  list(GET parts 1 file)
  file(READ "${file}" hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
  string(APPEND text "inline constexpr char ${name}[] = {${bytes}'\\0'};\n")
endforeach()
file(WRITE "${OUT}.tmp" "${text}")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
