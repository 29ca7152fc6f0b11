# Fails when a program may look for shared libraries in the working directory. The dynamic
# loader takes an empty entry of a RUNPATH or RPATH, and any relative one, against the working
# directory, and the game always runs inside a deck folder that anyone may have filled. Absolute
# folders and $ORIGIN (the program's own folder) are safe.
#   cmake -D READELF=readelf -D PROGRAMS=list-file -P check-runpath.cmake
# The list file names one program per line. Included, it only defines the function.
cmake_minimum_required(VERSION 3.25)

# Sets `result` to the unsafe search-path entries of `file`, each as "TAG '<entry>'".
function(tweelo_unsafe_library_paths readelf file result)
    execute_process(COMMAND "${readelf}" -d "${file}"
        RESULT_VARIABLE status OUTPUT_VARIABLE dynamic ERROR_VARIABLE errors)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "${readelf} -d ${file} failed: ${errors}")
    endif()
    set(unsafe "")
    string(REGEX MATCHALL "\\((RUNPATH|RPATH)\\)[^\n]*\\[[^]\n]*\\]" tags "${dynamic}")
    foreach(tag IN LISTS tags)
        string(REGEX MATCH "^\\(([A-Z]+)\\)[^[]*\\[(.*)\\]$" _ "${tag}")
        set(name "${CMAKE_MATCH_1}")
        # An empty list still has one (empty) entry; `IN LISTS` keeps empty elements.
        string(REPLACE ":" ";" entries "${CMAKE_MATCH_2}")
        if(entries STREQUAL "")
            list(APPEND unsafe "${name} ''")
        endif()
        foreach(entry IN LISTS entries)
            if(NOT entry MATCHES "^/" AND NOT entry MATCHES "^\\$(ORIGIN|{ORIGIN})(/|$)")
                list(APPEND unsafe "${name} '${entry}'")
            endif()
        endforeach()
    endforeach()
    set(${result} "${unsafe}" PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    file(STRINGS "${PROGRAMS}" programs)
    if(NOT programs)
        message(FATAL_ERROR "no programs listed in ${PROGRAMS}")
    endif()
    set(failures "")
    foreach(program IN LISTS programs)
        if(NOT EXISTS "${program}")
            list(APPEND failures "${program}: not built")
            continue()
        endif()
        tweelo_unsafe_library_paths("${READELF}" "${program}" unsafe)
        foreach(entry IN LISTS unsafe)
            list(APPEND failures "${program}: ${entry}")
        endforeach()
    endforeach()
    list(LENGTH programs checked)
    if(failures)
        list(REMOVE_DUPLICATES failures) # CMake's padding is one empty entry after another
        list(JOIN failures "\n  " failures)
        message(FATAL_ERROR "library search paths that reach the working directory:\n  ${failures}")
    endif()
    message(STATUS "${checked} programs search no library in the working directory")
endif()
