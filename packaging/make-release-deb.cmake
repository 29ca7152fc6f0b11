# Makes the Debian package of a Release build of the source tree, configured as anyone would
# without a preset (cmake -D CMAKE_BUILD_TYPE=Release), in a folder of its own: the package
# that a debug build's tests can hold Debian's hardening checks against.
#   cmake -D SOURCE_DIR=... -D BUILD_DIR=... -D DEB_DIR=... -D GENERATOR=...
#         -D C_COMPILER=... -D CXX_COMPILER=... [-D LAUNCHER=ccache] -P make-release-deb.cmake
cmake_minimum_required(VERSION 3.25)

set(options -D CMAKE_BUILD_TYPE=Release -D "CMAKE_C_COMPILER=${C_COMPILER}"
    -D "CMAKE_CXX_COMPILER=${CXX_COMPILER}" -D BUILD_TESTING=OFF -D TWEELO_BUILD_REPLAYERS=OFF)
if(LAUNCHER)
    list(APPEND options -D "CMAKE_C_COMPILER_LAUNCHER=${LAUNCHER}"
        -D "CMAKE_CXX_COMPILER_LAUNCHER=${LAUNCHER}")
endif()
cmake_host_system_information(RESULT cores QUERY NUMBER_OF_LOGICAL_CORES)

execute_process(COMMAND "${CMAKE_COMMAND}" -S "${SOURCE_DIR}" -B "${BUILD_DIR}"
    -G "${GENERATOR}" ${options} COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND "${CMAKE_COMMAND}" --build "${BUILD_DIR}" --parallel ${cores}
    COMMAND_ERROR_IS_FATAL ANY)
file(REMOVE_RECURSE "${DEB_DIR}")
execute_process(COMMAND "${CMAKE_CPACK_COMMAND}" -G DEB -B "${DEB_DIR}"
    --config "${BUILD_DIR}/CPackConfig.cmake" COMMAND_ERROR_IS_FATAL ANY)
