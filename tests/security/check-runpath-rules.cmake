# The check of library search paths, tried on small programs linked here with each kind of
# entry: it must pass what is safe and catch what reaches the working directory.
#   cmake -D CC=cc -D READELF=readelf -D WORK=folder -P check-runpath-rules.cmake
cmake_minimum_required(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/check-runpath.cmake")

# name | linker options | the unsafe entries the check must report, comma-separated
set(cases
    "none||"
    "absolute|-Wl,-rpath,/usr/lib:/opt/qt/lib|"
    "origin|-Wl,-rpath,\$ORIGIN:\$ORIGIN/../lib|"
    "origin_braced|-Wl,-rpath,\${ORIGIN}/lib|"
    "padding_as_cmake_made_it|-Wl,-rpath,::::|RUNPATH '',RUNPATH '',RUNPATH '',RUNPATH '',RUNPATH ''"
    "empty_between|-Wl,-rpath,/usr/lib::/lib|RUNPATH ''"
    "empty_at_the_end|-Wl,-rpath,\$ORIGIN:|RUNPATH ''"
    "relative|-Wl,-rpath,lib|RUNPATH 'lib'"
    "dot|-Wl,-rpath,.|RUNPATH '.'"
    "origin_as_a_longer_word|-Wl,-rpath,\$ORIGINAL/lib|RUNPATH '\$ORIGINAL/lib'"
    "old_style_rpath|-Wl,--disable-new-dtags,-rpath,/usr/lib:lib|RPATH 'lib'"
)

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
file(WRITE "${WORK}/main.c" "int main(void) { return 0; }\n")
set(failures "")
foreach(case IN LISTS cases)
    string(FIND "${case}" "|" first)
    string(SUBSTRING "${case}" 0 ${first} name)
    math(EXPR rest "${first} + 1")
    string(SUBSTRING "${case}" ${rest} -1 case)
    string(FIND "${case}" "|" second)
    string(SUBSTRING "${case}" 0 ${second} options)
    math(EXPR rest "${second} + 1")
    string(SUBSTRING "${case}" ${rest} -1 expected)

    set(program "${WORK}/${name}")
    execute_process(COMMAND "${CC}" ${options} -o "${program}" "${WORK}/main.c"
        RESULT_VARIABLE status ERROR_VARIABLE errors)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "${name}: could not link: ${errors}")
    endif()
    tweelo_unsafe_library_paths("${READELF}" "${program}" found)
    list(JOIN found "," found)
    if(NOT found STREQUAL expected)
        list(APPEND failures "${name}: expected [${expected}], found [${found}]")
    endif()
endforeach()
file(REMOVE_RECURSE "${WORK}")
if(failures)
    list(JOIN failures "\n  " failures)
    message(FATAL_ERROR "the search-path check is wrong:\n  ${failures}")
endif()
