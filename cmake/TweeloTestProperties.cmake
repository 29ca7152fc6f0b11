# Read by ctest after the cases of one GoogleTest program have been listed: gives each case the
# program's environment, labels and time limit. Set before: tweelo_tests_file, tweelo_environment,
# tweelo_labels and, if any, tweelo_timeout.
#
# The names come from the add_test lines of the list itself, not from its variable of names,
# which leaves out every name with a square bracket in it.
cmake_policy(VERSION 3.25) # ctest reads this file with no policies set
if(NOT EXISTS "${tweelo_tests_file}")
    return()
endif()
file(READ "${tweelo_tests_file}" tweelo_rest)
set(tweelo_rest "\n${tweelo_rest}")
while(TRUE)
    string(FIND "${tweelo_rest}" "\nadd_test([" tweelo_at)
    if(tweelo_at EQUAL -1)
        break()
    endif()
    math(EXPR tweelo_at "${tweelo_at} + 10")
    string(SUBSTRING "${tweelo_rest}" ${tweelo_at} -1 tweelo_rest)
    # Each name stands between [=[ and ]=], with as many = as it takes to be unlike the name.
    string(REGEX MATCH "^\\[(=*)\\[" tweelo_open "${tweelo_rest}")
    string(LENGTH "${tweelo_open}" tweelo_start)
    string(SUBSTRING "${tweelo_rest}" ${tweelo_start} -1 tweelo_rest)
    string(FIND "${tweelo_rest}" "]${CMAKE_MATCH_1}]" tweelo_end)
    string(SUBSTRING "${tweelo_rest}" 0 ${tweelo_end} tweelo_name)
    set_tests_properties("${tweelo_name}" PROPERTIES ENVIRONMENT "${tweelo_environment}"
        LABELS "${tweelo_labels}")
    if(tweelo_timeout)
        set_tests_properties("${tweelo_name}" PROPERTIES TIMEOUT ${tweelo_timeout})
    endif()
endwhile()
