# SPDX-License-Identifier: MIT
# Every source file carries the project's licence line, so that a file copied out of the tree
# still says under which terms it may be used.
#   cmake -DSOURCE_DIR=... -P licence_test.cmake
set(places game window tests bench tools scripts dist .ci)
# The project's own files as git knows them, tracked or new; never what a build or another test
# writes into the tree meanwhile. A release tarball has no .git: there only the source folders
# are searched, and the top CMakeLists.txt.
set(sources "")
find_package(Git QUIET)
if(GIT_EXECUTABLE AND EXISTS "${SOURCE_DIR}/.git")
  execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${SOURCE_DIR}" ls-files --cached --others
      --exclude-standard -- ${places} CMakeLists.txt
    RESULT_VARIABLE status OUTPUT_VARIABLE listed ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "git ls-files failed (${status}): ${err}")
  endif()
  string(REGEX REPLACE "\n$" "" listed "${listed}")
  string(REPLACE "\n" ";" sources "${listed}")
else()
  foreach(place IN LISTS places)
    file(GLOB_RECURSE found RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/${place}/*")
    list(APPEND sources ${found})
  endforeach()
  list(APPEND sources CMakeLists.txt)
endif()
if(NOT sources)
  message(FATAL_ERROR "No source files found under ${SOURCE_DIR}")
endif()
set(missing "")
foreach(f IN LISTS sources)
  # Fuzzer inputs are raw bytes; the Debian copyright, changelogs and source format, and
  # recorded games, have formats of their own. A file git lists may be deleted in the work tree
  # and not yet staged.
  if(f MATCHES "^tests/fuzz/corpus/" OR f MATCHES "^dist/(debian/)?(copyright|changelog)$"
     OR f STREQUAL "dist/debian/source/format" OR f MATCHES "^tests/replays/.*[.]rec([.]gz)?$"
     OR NOT EXISTS "${SOURCE_DIR}/${f}")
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
