# Cross toolchain for 64-bit Windows with Debian's MinGW-w64 (posix thread model), statically linked.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TESS_MINGW_PREFIX x86_64-w64-mingw32)
# The -posix compilers: the win32 thread model has no std::thread or std::mutex.
set(CMAKE_C_COMPILER ${TESS_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TESS_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${TESS_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TESS_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Programs that need no MinGW DLLs beside them (Wine or a bare Windows machine).
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Windows Vista and later: inet_ntop, WSAPoll and the rest of the modern Winsock API.
add_compile_definitions(_WIN32_WINNT=0x0601 WIN32_LEAN_AND_MEAN NOMINMAX)
# A few POSIX header names that only pull in Winsock's byte-order helpers.
include_directories(BEFORE SYSTEM ${CMAKE_CURRENT_LIST_DIR}/mingw-include)

# GoogleTest built from Debian's sources (see gtest-mingw/GTestConfig.cmake).
set(GTest_DIR ${CMAKE_CURRENT_LIST_DIR}/gtest-mingw CACHE PATH "GoogleTest for the MinGW build")

# Test programs run through Wine; listing their tests waits for ctest, so building
# needs no Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR wine CACHE STRING "Runs the Windows programs")
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)

# The Qt front needs Qt 6 for Windows, which this toolchain does not bring; it is off on
# Windows unless TESS_FRONT_QT is set, and the Win32 front needs no toolkit.
set(TESS_BUILD_BENCH OFF CACHE BOOL "Build the benchmarks")
