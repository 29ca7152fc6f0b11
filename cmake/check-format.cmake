# Fails when a C++ file of the source differs from what .clang-format makes of it.
#   cmake -D CLANG_FORMAT=... -D SOURCE=<source root> -P check-format.cmake
# The files git knows, so that build trees and stray files are left out; a source without
# git (an unpacked release) takes every C++ file outside build/.
find_program(GIT git)
set(files "")
if(GIT AND EXISTS ${SOURCE}/.git)
    execute_process(COMMAND ${GIT} -C ${SOURCE} ls-files -- "*.cpp" "*.h"
        OUTPUT_VARIABLE listed RESULT_VARIABLE status)
    if(status EQUAL 0)
        string(REPLACE "\n" ";" files "${listed}")
    endif()
endif()
if(NOT files)
    file(GLOB_RECURSE files RELATIVE ${SOURCE} ${SOURCE}/*.cpp ${SOURCE}/*.h)
    list(FILTER files EXCLUDE REGEX "^build/")
endif()
list(FILTER files EXCLUDE REGEX "^$")
execute_process(COMMAND ${CLANG_FORMAT} --dry-run -Werror ${files}
    WORKING_DIRECTORY ${SOURCE} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "Not formatted as .clang-format says: run clang-format -i on the files above")
endif()
