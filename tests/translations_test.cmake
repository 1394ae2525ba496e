# SPDX-License-Identifier: MIT
# The translations in po/ are those of the English as it stands: the template holds exactly the
# texts the desktop entry and the metainfo have now, and every language of po/LINGUAS translates
# each of them (msgfmt would otherwise drop a translation silently, or install a stale one).
#   cmake -DSOURCE_DIR=... -DAPP_ID=... -DWORK_DIR=... -P translations_test.cmake
cmake_minimum_required(VERSION 3.25)
find_program(MSGCMP msgcmp REQUIRED)
find_program(MSGFMT msgfmt REQUIRED)
set(fix "; run `cmake --build <build dir> --target update-po` and translate what it marks")
set(po "${SOURCE_DIR}/po")

function(check what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${what}${fix}:\n${out}")
  endif()
endfunction()

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
execute_process(COMMAND "${CMAKE_COMMAND}" "-DSOURCE_DIR=${SOURCE_DIR}" "-DAPP_ID=${APP_ID}"
  "-DOUTPUT=${WORK_DIR}/now.pot" -P "${po}/extract.cmake" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "Could not extract the English texts")
endif()
check("po/skitterblaster.pot lacks texts the English has now" "${MSGCMP}" --use-untranslated
  "${po}/skitterblaster.pot" "${WORK_DIR}/now.pot")
check("po/skitterblaster.pot holds texts the English no longer has" "${MSGCMP}" --use-untranslated
  "${WORK_DIR}/now.pot" "${po}/skitterblaster.pot")
file(STRINGS "${po}/LINGUAS" languages REGEX "^[^#]")
foreach(language IN LISTS languages)
  check("po/${language}.po does not translate every text" "${MSGCMP}"
    "${po}/${language}.po" "${WORK_DIR}/now.pot")
  check("po/${language}.po has errors" "${MSGFMT}" --check -o /dev/null "${po}/${language}.po")
endforeach()
file(REMOVE_RECURSE "${WORK_DIR}")
