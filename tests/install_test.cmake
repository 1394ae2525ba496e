# SPDX-License-Identifier: MIT
# Checks of what `cmake --install` puts into a prefix, one step per ctest test:
#   cmake -DSTEP=<step> -DBUILD_DIR=... -DPREFIX=... -DAPP_ID=... -DVERSION=... -DSOURCE_DIR=...
#         -DCLIPS_DIR=... -P install_test.cmake
cmake_minimum_required(VERSION 3.25)

function(fail)
  string(JOIN "" text ${ARGN})
  message(FATAL_ERROR "${text}")
endfunction()

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT status EQUAL 0)
    string(JOIN " " command ${ARGN})
    fail("`${command}` failed (${status}):\n${out}")
  endif()
endfunction()

set(icon_sizes 16 32 48 64 128 256)
set(desktop "${PREFIX}/share/applications/${APP_ID}.desktop")
set(metainfo "${PREFIX}/share/metainfo/${APP_ID}.metainfo.xml")

if(STEP STREQUAL "install")
  file(REMOVE_RECURSE "${PREFIX}")
  run("${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}")

elseif(STEP STREQUAL "files")
  set(expected
    games/skitterblaster
    ${CLIPS_DIR}/skitterblaster-clips.so
    share/applications/${APP_ID}.desktop
    share/doc/skitterblaster/README.md
    share/doc/skitterblaster/changelog.gz
    share/doc/skitterblaster/copyright
    share/doc/skitterblaster/docs/play-screen.png
    share/doc/skitterblaster/docs/replay.md
    share/doc/skitterblaster/docs/title-screen.png
    share/man/man6/skitterblaster.6.gz
    share/mime/packages/${APP_ID}.xml
    share/metainfo/${APP_ID}.metainfo.xml)
  foreach(size IN LISTS icon_sizes)
    list(APPEND expected share/icons/hicolor/${size}x${size}/apps/${APP_ID}.png)
  endforeach()
  list(SORT expected)
  file(GLOB_RECURSE installed LIST_DIRECTORIES false RELATIVE "${PREFIX}" "${PREFIX}/*")
  list(SORT installed)
  if(NOT installed STREQUAL expected)
    string(REPLACE ";" "\n  " expected "${expected}")
    string(REPLACE ";" "\n  " installed "${installed}")
    fail("Installed files differ.\nExpected:\n  ${expected}\nInstalled:\n  ${installed}")
  endif()
  run(test -x "${PREFIX}/games/skitterblaster")

elseif(STEP STREQUAL "clip")
  # The installed program finds its clip encoder, which it loads only for --export.
  set(clip "${BUILD_DIR}/install_test_clip.gif")
  file(REMOVE "${clip}")
  set(ENV{QT_QPA_PLATFORM} offscreen)
  run("${PREFIX}/games/skitterblaster" --replay "${SOURCE_DIR}/tests/replays/cut_short_v2.rec"
    --export "${clip}" --to 0.2)
  if(NOT EXISTS "${clip}")
    fail("no clip made by the installed program")
  endif()
  file(REMOVE "${clip}")

elseif(STEP STREQUAL "desktop_entry")
  run(desktop-file-validate "${desktop}")
  # The entry must start the installed binary and name the installed icon.
  file(STRINGS "${desktop}" exec REGEX "^Exec=")
  file(STRINGS "${desktop}" icon REGEX "^Icon=")
  file(STRINGS "${desktop}" types REGEX "^MimeType=")
  if(NOT exec STREQUAL "Exec=skitterblaster %f" OR NOT icon STREQUAL "Icon=${APP_ID}"
     OR NOT types MATCHES "^MimeType=application/x-skitterblaster-replay.;?$")
    fail("Unexpected ${exec} / ${icon} / ${types} in ${desktop}")
  endif()
  # Notes to translators belong in po/, not in what is installed.
  file(STRINGS "${desktop}" comments REGEX "^#")
  if(NOT comments STREQUAL "# SPDX-License-Identifier: MIT")
    fail("${desktop} has comments besides its licence line: ${comments}")
  endif()
  file(READ "${metainfo}" xml)
  if(xml MATCHES "Translators")
    fail("${metainfo} carries a note to translators")
  endif()

elseif(STEP STREQUAL "mime_type")
  # The installed type, in a MIME database of its own: a recording is known by its first line
  # whatever its name, and by its name when packed.
  set(share "${BUILD_DIR}/install_test_mime")
  file(REMOVE_RECURSE "${share}")
  file(COPY "${PREFIX}/share/mime/packages" DESTINATION "${share}/mime")
  run(update-mime-database "${share}/mime")
  file(COPY_FILE "${SOURCE_DIR}/tests/replays/long_game.rec" "${share}/a game")
  file(COPY_FILE "${SOURCE_DIR}/tests/replays/long_game.rec" "${share}/long.rec")
  file(COPY_FILE "${SOURCE_DIR}/tests/replays/cut_short_v2.rec.gz" "${share}/short.rec.gz")
  foreach(name "a game" long.rec short.rec.gz)
    execute_process(COMMAND env "XDG_DATA_DIRS=${share}" "XDG_DATA_HOME=${share}/none"
        gio info -a standard::content-type "${share}/${name}"
      RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_QUIET)
    if(NOT status EQUAL 0 OR NOT out MATCHES "content-type: application/x-skitterblaster-replay")
      fail("${name}: not known as a recorded game:\n${out}")
    endif()
  endforeach()

elseif(STEP STREQUAL "metainfo")
  run(appstreamcli validate --no-net "${metainfo}")
  # The newest release of the metainfo, the top entry of the changelog and that of the Debian
  # packaging's changelog are this version, and the first two have the same day.
  file(READ "${metainfo}" xml)
  string(REGEX MATCH "<release version=\"([^\"]*)\" date=\"([^\"]*)\"" _ "${xml}")
  set(release "${CMAKE_MATCH_1}")
  set(release_date "${CMAKE_MATCH_2}")
  file(STRINGS "${SOURCE_DIR}/dist/changelog" top LIMIT_COUNT 1)
  string(REGEX MATCH "^skitterblaster \\(([^)]*)\\)" _ "${top}")
  set(changelog "${CMAKE_MATCH_1}")
  # The trailer of the top entry: " -- Name <address>  Thu, 24 Dec 2026 23:55:00 +0000".
  file(STRINGS "${SOURCE_DIR}/dist/changelog" trailers REGEX "^ -- ")
  list(GET trailers 0 trailer)
  string(REGEX MATCH ">  [A-Z][a-z][a-z], ([0-9]+) ([A-Z][a-z][a-z]) ([0-9]+) " _ "${trailer}")
  set(day "${CMAKE_MATCH_1}")
  set(year "${CMAKE_MATCH_3}")
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  list(FIND months "${CMAKE_MATCH_2}" month)
  math(EXPR month "${month} + 1")
  foreach(part IN ITEMS month day)
    string(LENGTH "${${part}}" length)
    if(length EQUAL 1)
      set(${part} "0${${part}}")
    endif()
  endforeach()
  set(changelog_date "${year}-${month}-${day}")
  file(STRINGS "${SOURCE_DIR}/dist/debian/changelog" top LIMIT_COUNT 1)
  string(REGEX MATCH "^skitterblaster \\(([^)]*)-[^-)]+\\)" _ "${top}")
  set(debian "${CMAKE_MATCH_1}")
  if(NOT release STREQUAL VERSION OR NOT changelog STREQUAL VERSION OR NOT debian STREQUAL VERSION)
    fail("Version ${VERSION}, but the metainfo's newest release is '${release}', the "
         "changelog's top entry '${changelog}' and dist/debian/changelog's '${debian}': add an "
         "entry to each")
  endif()
  if(NOT release_date STREQUAL changelog_date)
    fail("The metainfo's release ${release} is of ${release_date}, the changelog's of "
         "${changelog_date}")
  endif()

elseif(STEP STREQUAL "keywords")
  # The metainfo offers the desktop entry's search words, in English and in each language.
  file(READ "${desktop}" entry)
  file(READ "${metainfo}" xml)
  file(STRINGS "${SOURCE_DIR}/po/LINGUAS" languages REGEX "^[^#]")
  foreach(language IN ITEMS "" ${languages})
    if(language STREQUAL "")
      set(key "Keywords")
      set(attribute "")
    else()
      set(key "Keywords\\[${language}\\]")
      set(attribute " xml:lang=\"${language}\"")
    endif()
    string(REGEX MATCH "\n${key}=([^\n]*)" _ "${entry}")
    string(REGEX REPLACE ";$" "" words "${CMAKE_MATCH_1}")
    string(REGEX MATCHALL "<keyword${attribute}>[^<]*</keyword>" offered "${xml}")
    list(TRANSFORM offered REPLACE "<[^>]*>" "")
    if(language STREQUAL "" AND NOT offered STREQUAL words)
      fail("The metainfo's keywords '${offered}' are not the desktop entry's '${words}'")
    endif()
    if(NOT offered)
      fail("The metainfo has no keywords in '${language}'")
    endif()
    foreach(word IN LISTS offered)
      if(NOT word IN_LIST words)
        fail("The metainfo's keyword '${word}' (${language}) is not among the desktop entry's "
             "'${words}'")
      endif()
    endforeach()
  endforeach()

elseif(STEP STREQUAL "copyright")
  # The Debian packaging carries the copyright as it is installed, and it names each font the
  # banner was drawn from.
  file(READ "${PREFIX}/share/doc/skitterblaster/copyright" installed)
  file(READ "${SOURCE_DIR}/dist/debian/copyright" debian)
  if(NOT installed STREQUAL debian)
    fail("dist/copyright and dist/debian/copyright differ: keep them the same")
  endif()
  file(STRINGS "${SOURCE_DIR}/tools/make_pictures.cpp" fonts REGEX "[.]ttf\"")
  list(TRANSFORM fonts REPLACE ".*/([^/]*[.]ttf)\".*" "\\1")
  if(NOT fonts)
    fail("No font found in tools/make_pictures.cpp")
  endif()
  foreach(font IN LISTS fonts)
    if(NOT installed MATCHES "${font}")
      fail("The copyright does not name ${font}, which tools/make_pictures draws from")
    endif()
  endforeach()

elseif(STEP STREQUAL "translations")
  # Every language of po/ reaches the installed entry and metainfo; the product name stays.
  file(STRINGS "${SOURCE_DIR}/po/LINGUAS" languages REGEX "^[^#]")
  file(READ "${desktop}" entry)
  file(READ "${metainfo}" xml)
  foreach(language IN LISTS languages)
    foreach(key IN ITEMS GenericName Comment Keywords)
      if(NOT entry MATCHES "\n${key}\\[${language}\\]=[^\n]")
        fail("${desktop} has no ${key}[${language}]")
      endif()
    endforeach()
    foreach(element IN ITEMS summary p li caption)
      if(NOT xml MATCHES "<${element} xml:lang=\"${language}\">")
        fail("${metainfo} has no <${element} xml:lang=\"${language}\">")
      endif()
    endforeach()
  endforeach()
  if(entry MATCHES "\nName\\[" OR xml MATCHES "<name xml:lang")
    fail("The product name was translated")
  endif()

elseif(STEP STREQUAL "icon_sizes")
  foreach(size IN LISTS icon_sizes)
    # A PNG starts with its 8-byte signature and the IHDR chunk: width and height at 16 and 20.
    set(png "${PREFIX}/share/icons/hicolor/${size}x${size}/apps/${APP_ID}.png")
    file(READ "${png}" signature LIMIT 8 HEX)
    file(READ "${png}" width OFFSET 16 LIMIT 4 HEX)
    file(READ "${png}" height OFFSET 20 LIMIT 4 HEX)
    math(EXPR width "0x${width}")
    math(EXPR height "0x${height}")
    if(NOT signature STREQUAL "89504e470d0a1a0a" OR NOT width EQUAL size OR NOT height EQUAL size)
      fail("${png} is ${width}x${height} (signature ${signature}), not ${size}x${size}")
    endif()
  endforeach()

else()
  fail("Unknown step '${STEP}'")
endif()
