# SPDX-License-Identifier: MIT
# Writes the translation template OUTPUT from the English of the desktop entry and the
# metainfo, as xgettext extracts it:
#   cmake -DSOURCE_DIR=<the project> -DAPP_ID=... -DOUTPUT=<file.pot> -P po/extract.cmake
# Translators keep the product name: the entry's Name and the metainfo's name are not offered.
cmake_minimum_required(VERSION 3.25)
find_program(XGETTEXT xgettext REQUIRED)
# The rules that say what of a metainfo file is text (Debian: appstream).
find_file(METAINFO_ITS metainfo.its PATHS /usr/share/gettext/its /usr/local/share/gettext/its
  NO_DEFAULT_PATH REQUIRED)
set(common --package-name=Skitterblaster --msgid-bugs-address=skitterblaster@example.org
  --from-code=UTF-8 --add-comments --sort-by-file --no-wrap)
foreach(step IN ITEMS desktop metainfo)
  if(step STREQUAL "desktop")
    set(command "${XGETTEXT}" ${common} -L Desktop -k -kGenericName -kComment -kKeywords
      -o "${OUTPUT}" "dist/${APP_ID}.desktop")
  else()
    set(command "${XGETTEXT}" ${common} --join-existing "--its=${METAINFO_ITS}"
      -o "${OUTPUT}" dist/metainfo.xml.in)
  endif()
  execute_process(COMMAND ${command} WORKING_DIRECTORY "${SOURCE_DIR}"
    RESULT_VARIABLE status ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "xgettext failed on the ${step} file (${status}):\n${err}")
  endif()
endforeach()
# xgettext's header, with the project's licence line instead of its placeholders.
file(READ "${OUTPUT}" pot)
string(REGEX REPLACE "^# SOME DESCRIPTIVE TITLE\\.\n(#[^\n]*\n)*#, fuzzy\n"
  "# SPDX-License-Identifier: MIT\n# The template for translations of Skitterblaster's desktop entry and metainfo.\n#\n#, fuzzy\n"
  pot "${pot}")
file(WRITE "${OUTPUT}" "${pot}")
