# Installs into an empty prefix and checks that everything a desktop needs is there: the
# program and its manual pages, the menu entry pointing at the program and the sample deck,
# the AppStream metadata, the icons, the deck itself, the licence and the changelog.
#   cmake -D BUILD_DIR=... -D CONFIG=... -D PREFIX=... -D SOURCE_DIR=... -D APP_ID=...
#         -D BINDIR=games -D DATADIR=share -D MANDIR=share/man -D DOCDIR=share/doc/tweelo
#         -P check-install.cmake
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE "${PREFIX}")
execute_process(
    COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}" --config "${CONFIG}"
    RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "cmake --install failed: ${result}")
endif()

set(missing "")
macro(expect path)
    if(NOT EXISTS "${PREFIX}/${path}" OR IS_DIRECTORY "${PREFIX}/${path}")
        list(APPEND missing "${path}")
    endif()
endmacro()

set(deck "${DATADIR}/tweelo/decks/fruit")
expect("${BINDIR}/Tweelo")
expect("${MANDIR}/man6/Tweelo.6.gz")
expect("${MANDIR}/nl/man6/Tweelo.6.gz")
expect("${DOCDIR}/copyright")
expect("${DOCDIR}/changelog.gz")
expect("${DATADIR}/applications/${APP_ID}.desktop")
expect("${DATADIR}/applications/nl.tweelo.Kaartenmaker.desktop")
expect("${DATADIR}/applications/nl.tweelo.TweeloMap.desktop")
expect("${DATADIR}/metainfo/${APP_ID}.metainfo.xml")
expect("${deck}/plaatjes.txt")
expect("${deck}/plaatjes/achterkant.jpg")

# Every picture of the sample deck, and every icon size the artwork has; menus look up at
# least these sizes.
file(GLOB_RECURSE deck_files RELATIVE "${SOURCE_DIR}/decks/fruit" "${SOURCE_DIR}/decks/fruit/*")
foreach(file IN LISTS deck_files)
    expect("${deck}/${file}")
endforeach()
file(GLOB icon_sizes RELATIVE "${SOURCE_DIR}/resources/hicolor"
    "${SOURCE_DIR}/resources/hicolor/*x*")
list(APPEND icon_sizes 16x16 32x32 48x48 64x64 128x128)
list(REMOVE_DUPLICATES icon_sizes)
foreach(size IN LISTS icon_sizes)
    expect("${DATADIR}/icons/hicolor/${size}/apps/${APP_ID}.png")
endforeach()
if(missing)
    list(JOIN missing "\n  " missing)
    message(FATAL_ERROR "not installed:\n  ${missing}")
endif()

execute_process(COMMAND test -x "${PREFIX}/${BINDIR}/Tweelo" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "${BINDIR}/Tweelo is not executable")
endif()

# Installed beside the system's libraries, the program needs no library search path of its own
# (and Debian allows none).
find_program(READELF readelf REQUIRED)
execute_process(COMMAND "${READELF}" -d "${PREFIX}/${BINDIR}/Tweelo" OUTPUT_VARIABLE dynamic)
if(dynamic MATCHES "\\((RUNPATH|RPATH)\\)[^\n]*")
    message(FATAL_ERROR "the installed program has a library search path: ${CMAKE_MATCH_0}")
endif()

# The menu entry: the installed program, started in the installed deck. Read as one string,
# and each line passed whole: CMake lists would split them at their semicolons.
file(READ "${PREFIX}/${DATADIR}/applications/${APP_ID}.desktop" entry)
function(expect_line line)
    string(FIND "\n${entry}" "\n${line}\n" found)
    if(found EQUAL -1)
        message(FATAL_ERROR "the desktop entry lacks the line ${line}:\n${entry}")
    endif()
endfunction()
# The test prefix has a space (and nothing else reserved), so the program is quoted.
expect_line("Exec=\"${PREFIX}/${BINDIR}/Tweelo\"")
expect_line("Path=${PREFIX}/${deck}")
expect_line("Icon=${APP_ID}")
expect_line("Categories=Game;CardGame;")
# The deck tools' entries name their programs as fully.
file(READ "${PREFIX}/${DATADIR}/applications/nl.tweelo.Kaartenmaker.desktop" entry)
expect_line("Exec=\"${PREFIX}/${BINDIR}/tweelo-kaartenmaker\" %f")
file(READ "${PREFIX}/${DATADIR}/applications/nl.tweelo.TweeloMap.desktop" entry)
expect_line("Exec=\"${PREFIX}/${BINDIR}/tweelo-kaarten\" speel %f")
message(STATUS "installed and complete: ${PREFIX}")
