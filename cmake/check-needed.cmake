# Fails when a program needs a shared library whose name matches FORBIDDEN: a tool that runs
# without a window should not load, nor install, what only windows need.
#   cmake -D READELF=readelf -D PROGRAM=file -D FORBIDDEN=regex -P check-needed.cmake
cmake_minimum_required(VERSION 3.25)

execute_process(COMMAND "${READELF}" -d "${PROGRAM}"
    RESULT_VARIABLE status OUTPUT_VARIABLE dynamic ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${READELF} -d ${PROGRAM} failed: ${errors}")
endif()
string(REGEX MATCHALL "\\(NEEDED\\)[^\n]*\\[[^]\n]*\\]" entries "${dynamic}")
if(NOT entries)
    message(FATAL_ERROR "${PROGRAM} needs no shared library at all: not a program of this build?")
endif()
set(needed "")
set(forbidden "")
foreach(entry IN LISTS entries)
    string(REGEX REPLACE ".*\\[(.*)\\]$" "\\1" library "${entry}")
    list(APPEND needed "${library}")
    if(library MATCHES "${FORBIDDEN}")
        list(APPEND forbidden "${library}")
    endif()
endforeach()
if(forbidden)
    list(JOIN forbidden ", " forbidden)
    message(FATAL_ERROR "${PROGRAM} needs ${forbidden}")
endif()
list(JOIN needed ", " needed)
message(STATUS "${PROGRAM} needs ${needed}")
