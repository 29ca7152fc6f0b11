# Release builds get Debian's hardening flags: the programs read files that anyone may hand a
# player. Debug builds stay as they are (fortifying needs the optimiser); the sanitizer and
# fuzz builds check memory with instrumentation of their own, which fortified functions would
# get in the way of.
option(TWEELO_HARDENING "Build Release builds with Debian's hardening flags" ON)

# Sets `compile` and `link` to the flags that `hardening=+all` adds. Asked of dpkg-buildflags
# where it exists, as the flags with every hardening feature on less those with every one off:
# that leaves out the optimisation and debug flags CMake chooses itself, and follows what
# Debian's toolchain needs and what lintian checks for as both change. The fixed list, for
# systems without dpkg, is the set Debian 12 gives. Neither names PIE: it is the compiler's own
# default there, as with the other distributions' GCC and clang, and Qt has every target that
# uses it built position-independent.
function(tweelo_hardening_flags compile link)
    find_program(TWEELO_DPKG_BUILDFLAGS dpkg-buildflags)
    mark_as_advanced(TWEELO_DPKG_BUILDFLAGS)
    if(TWEELO_DPKG_BUILDFLAGS)
        foreach(variable CPPFLAGS CXXFLAGS LDFLAGS)
            foreach(hardening +all -all)
                execute_process(
                    COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=${hardening}
                        ${TWEELO_DPKG_BUILDFLAGS} --get ${variable}
                    OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE status)
                if(NOT status EQUAL 0)
                    message(FATAL_ERROR "${TWEELO_DPKG_BUILDFLAGS} --get ${variable} failed")
                endif()
                separate_arguments(flags${hardening} UNIX_COMMAND "${flags}")
            endforeach()
            list(REMOVE_ITEM flags+all ${flags-all})
            set(${variable} ${flags+all})
        endforeach()
        set(${compile} ${CPPFLAGS} ${CXXFLAGS} PARENT_SCOPE)
        set(${link} ${LDFLAGS} PARENT_SCOPE)
    else()
        set(${compile} -D_FORTIFY_SOURCE=2 -fstack-protector-strong -Wformat
            -Werror=format-security PARENT_SCOPE)
        set(${link} -Wl,-z,relro -Wl,-z,now PARENT_SCOPE)
    endif()
endfunction()

# TWEELO_HARDENED_RELEASE: whether this build's Release programs are hardened.
set(TWEELO_HARDENED_RELEASE OFF)
if(TWEELO_HARDENING AND NOT TWEELO_SANITIZE AND NOT TWEELO_BUILD_FUZZERS
   AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang" AND CMAKE_SYSTEM_NAME STREQUAL "Linux")
    set(TWEELO_HARDENED_RELEASE ON)
    tweelo_hardening_flags(TWEELO_HARDENING_COMPILE TWEELO_HARDENING_LINK)
    list(JOIN TWEELO_HARDENING_COMPILE " " compile)
    list(JOIN TWEELO_HARDENING_LINK " " link)
    message(STATUS "Release builds are hardened: ${compile} ${link}")
    unset(compile)
    unset(link)
    # A generator expression, so that it holds for a multi-configuration generator too.
    add_compile_options("$<$<CONFIG:Release>:${TWEELO_HARDENING_COMPILE}>")
    add_link_options("$<$<CONFIG:Release>:${TWEELO_HARDENING_LINK}>")
endif()
