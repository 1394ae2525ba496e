# SPDX-License-Identifier: MIT
# A configure that names no build type (a player's plain `cmake -S . -B build`) must build
# optimised: configures the game core alone into WORK_DIR and reads the type it chose.
#   cmake -DSOURCE_DIR=... -DWORK_DIR=... -P build_type_test.cmake
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE "${WORK_DIR}")
# CMake 3.22 and later take a build type from the environment too: none here.
execute_process(COMMAND "${CMAKE_COMMAND}" -E env --unset=CMAKE_BUILD_TYPE
    "${CMAKE_COMMAND}" -S "${SOURCE_DIR}" -B "${WORK_DIR}"
    -DSKITTER_BUILD_WINDOW=OFF -DBUILD_TESTING=OFF
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "configure failed (${status}):\n${out}")
endif()
file(STRINGS "${WORK_DIR}/CMakeCache.txt" type REGEX "^CMAKE_BUILD_TYPE:")
file(REMOVE_RECURSE "${WORK_DIR}")
if(NOT type MATCHES "=(Release|RelWithDebInfo)$")
  message(FATAL_ERROR "A configure without a build type builds unoptimised: ${type}")
endif()
