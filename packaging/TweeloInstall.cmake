# Where programs and their manual pages are installed. Included by the top folder before the
# programs' own folders, so that each program installs itself and its page with these.
include(GNUInstallDirs)

# Debian's policy and the FHS put games in games/ of the prefix: /usr/games for the package,
# /usr/local/games for the default `cmake --install`, and Debian's PATH holds both. For a
# prefix whose games/ is not on PATH (such as ~/.local), configure with -D
# TWEELO_INSTALL_BINDIR=bin. The menu entry names the program by its full path either way.
set(TWEELO_INSTALL_BINDIR games CACHE STRING
    "Folder of the installed programs, relative to the install prefix (games, or bin)")

# tweelo_install_gzipped(<source> <destination> [RENAME <name>]): installs <source> compressed
# with gzip -9n (the most, and without a name or time stamp, so that the package is the same
# at every build), as <name>.gz or else as its own name with .gz. <destination> is relative
# to the install prefix, as for install(FILES). The compressing happens at install time: an
# install after building only the programs needs nothing more.
function(tweelo_install_gzipped source destination)
    cmake_parse_arguments(PARSE_ARGV 2 arg "" "RENAME" "")
    cmake_path(ABSOLUTE_PATH source)
    if(NOT arg_RENAME)
        cmake_path(GET source FILENAME arg_RENAME)
    endif()
    find_program(TWEELO_GZIP gzip REQUIRED)
    # Compressed in a folder of its own that is removed again, as the menu entry is.
    string(CONFIGURE [[
        set(destination "@destination@")
        if(NOT IS_ABSOLUTE "${destination}")
            set(destination "${CMAKE_INSTALL_PREFIX}/${destination}")
        endif()
        string(RANDOM LENGTH 12 folder)
        set(folder "@CMAKE_CURRENT_BINARY_DIR@/gzip-${folder}")
        file(MAKE_DIRECTORY "${folder}")
        execute_process(COMMAND "@TWEELO_GZIP@" -9 -n -c "@source@"
            OUTPUT_FILE "${folder}/@arg_RENAME@.gz" RESULT_VARIABLE result)
        if(NOT result EQUAL 0)
            message(FATAL_ERROR "gzip @source@: ${result}")
        endif()
        file(INSTALL DESTINATION "${destination}" TYPE FILE FILES "${folder}/@arg_RENAME@.gz")
        file(REMOVE_RECURSE "${folder}")
    ]] code @ONLY)
    install(CODE "${code}")
endfunction()

# tweelo_add_man_page(<source>): installs the manual page <source>, a roff file named
# <name>.<section> (Tweelo.6), into man<section>/, and every translation of it that lies in
# a language folder beside it (nl/Tweelo.6) into <language>/man<section>/. A program adds
# its page, with all its translations, by this one call.
function(tweelo_add_man_page source)
    cmake_path(ABSOLUTE_PATH source)
    cmake_path(GET source FILENAME page)
    cmake_path(GET source EXTENSION LAST_ONLY section)
    if(NOT section MATCHES "^\\.[1-9]$")
        message(FATAL_ERROR "${source}: a manual page is named <name>.<section>")
    endif()
    string(SUBSTRING "${section}" 1 1 section)
    tweelo_install_gzipped("${source}" "${CMAKE_INSTALL_MANDIR}/man${section}")

    cmake_path(GET source PARENT_PATH folder)
    file(GLOB translations CONFIGURE_DEPENDS "${folder}/*/${page}")
    foreach(translation IN LISTS translations)
        cmake_path(GET translation PARENT_PATH language)
        cmake_path(GET language FILENAME language)
        tweelo_install_gzipped("${translation}"
            "${CMAKE_INSTALL_MANDIR}/${language}/man${section}")
    endforeach()
endfunction()

# tweelo_install_desktop_entry(<template> [PROGRAMS <variable> <path>...]
#                              [FOLDERS <variable> <path>...]): installs the desktop entry
# <template> (<name>.desktop.in) into the applications folder as <name>.desktop, with each
# @<variable>@ in it replaced by the full installed path of <path> (relative to the prefix, or
# absolute). The entries name their programs by full path, so that they start whether or not
# the programs' folder is on PATH (/usr/games is not on every PATH, a personal prefix on
# none). The paths are only known at install time: `cmake --install --prefix` and cpack choose
# the prefix then. Each entry is made in a folder of its own that is removed again, so that an
# install as root leaves nothing in the build tree that a later one cannot replace.
function(tweelo_install_desktop_entry template)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "PROGRAMS;FOLDERS")
    cmake_path(ABSOLUTE_PATH template)
    cmake_path(GET template FILENAME entry)
    string(REGEX REPLACE "\\.in$" "" entry "${entry}")
    set(applications "${CMAKE_INSTALL_DATADIR}/applications")
    set(absolute [[
        set(@variable@ "@path@")
        if(NOT IS_ABSOLUTE "${@variable@}")
            set(@variable@ "${CMAKE_INSTALL_PREFIX}/${@variable@}")
        endif()
    ]])
    # Exec= is a command line: a path with a space or another reserved character is quoted,
    # with the characters that stay special inside quotes escaped (twice, as the entry's
    # values are unescaped once before the command line is split).
    set(quoted [[
        if(NOT @variable@ MATCHES "^[A-Za-z0-9/._+-]+$")
            string(REPLACE "\\" "\\\\\\\\" @variable@ "${@variable@}")
            foreach(special "\"" "`" "$")
                string(REPLACE "${special}" "\\\\${special}" @variable@ "${@variable@}")
            endforeach()
            string(REPLACE "%" "%%" @variable@ "${@variable@}")
            set(@variable@ "\"${@variable@}\"")
        endif()
    ]])
    set(code "")
    foreach(kind IN ITEMS PROGRAMS FOLDERS)
        set(pairs ${arg_${kind}})
        while(pairs)
            list(POP_FRONT pairs variable path)
            string(CONFIGURE "${absolute}" step @ONLY)
            string(APPEND code "${step}")
            if(kind STREQUAL "PROGRAMS")
                string(CONFIGURE "${quoted}" step @ONLY)
                string(APPEND code "${step}")
            endif()
        endwhile()
    endforeach()
    string(CONFIGURE [[
        set(applications "@applications@")
        if(NOT IS_ABSOLUTE "${applications}")
            set(applications "${CMAKE_INSTALL_PREFIX}/${applications}")
        endif()
        string(RANDOM LENGTH 12 folder)
        set(folder "@CMAKE_CURRENT_BINARY_DIR@/desktop-entry-${folder}")
        configure_file("@template@" "${folder}/@entry@" @ONLY)
        file(INSTALL DESTINATION "${applications}" TYPE FILE FILES "${folder}/@entry@")
        file(REMOVE_RECURSE "${folder}")
    ]] step @ONLY)
    string(APPEND code "${step}")
    install(CODE "${code}")
endfunction()
