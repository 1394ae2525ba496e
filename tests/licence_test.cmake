# SPDX-License-Identifier: MIT
# Every source file carries the project's licence line, so that a file copied out of the tree
# still says under which terms it may be used.
file(GLOB_RECURSE sources RELATIVE "${SOURCE_DIR}"
  "${SOURCE_DIR}/game/*" "${SOURCE_DIR}/window/*" "${SOURCE_DIR}/tests/*"
  "${SOURCE_DIR}/bench/*" "${SOURCE_DIR}/tools/*" "${SOURCE_DIR}/scripts/*"
  "${SOURCE_DIR}/dist/*" "${SOURCE_DIR}/.ci/*" "${SOURCE_DIR}/CMakeLists.txt")
set(missing "")
foreach(f IN LISTS sources)
  # Fuzzer inputs are raw bytes; the Debian copyright, changelogs and source format, and
  # recorded games, have formats of their own.
  if(f MATCHES "^tests/fuzz/corpus/" OR f MATCHES "^dist/(debian/)?(copyright|changelog)$"
     OR f STREQUAL "dist/debian/source/format" OR f MATCHES "^tests/replays/.*[.]rec([.]gz)?$")
    continue()
  endif()
  file(STRINGS "${SOURCE_DIR}/${f}" head LIMIT_COUNT 3)
  if(NOT head MATCHES "SPDX-License-Identifier: MIT")
    list(APPEND missing "${f}")
  endif()
endforeach()
if(missing)
  list(JOIN missing "\n  " text)
  message(FATAL_ERROR "No SPDX-License-Identifier line at the top of:\n  ${text}")
endif()
