# SPDX-License-Identifier: MIT
# Runs the game's binary with ARGS and checks its exit status and what it printed:
#   cmake -DPROGRAM=... -DARGS=a;b -DSTATUS=0 -DSTDOUT=regex -DSTDERR=regex [-DENV=x=1;--unset=y]
#         [-DSTDIN=file]
#         -P command_line_test.cmake
# ENV changes the environment as env(1) does. Every case must end by itself: one that opened
# the game would run into the timeout.
cmake_minimum_required(VERSION 3.25)
# Not `cmake -E env`: it turns a child's abort into status 1.
find_program(ENV_PROGRAM env REQUIRED)
# STDIN: a file for the standard input.
set(input)
if(DEFINED STDIN)
  set(input INPUT_FILE "${STDIN}")
endif()
execute_process(COMMAND "${ENV_PROGRAM}" ${ENV} "${PROGRAM}" ${ARGS} ${input}
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 30)
if(NOT status STREQUAL STATUS)
  message(FATAL_ERROR "${PROGRAM} ${ARGS}: status ${status}, expected ${STATUS}\n"
                      "stdout:\n${out}\nstderr:\n${err}")
endif()
if(DEFINED STDOUT AND NOT out MATCHES "${STDOUT}")
  message(FATAL_ERROR "${PROGRAM} ${ARGS}: stdout does not match '${STDOUT}':\n${out}")
endif()
if(DEFINED STDERR AND NOT err MATCHES "${STDERR}")
  message(FATAL_ERROR "${PROGRAM} ${ARGS}: stderr does not match '${STDERR}':\n${err}")
endif()
