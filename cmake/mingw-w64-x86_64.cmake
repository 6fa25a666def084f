# Cross-build for 64-bit Windows with Debian's mingw-w64. The -posix compilers carry the
# thread model std::thread needs; the runtime is linked statically so the programs run under
# wine without hunting for DLLs, and wine runs every cross-built program the build executes,
# in the build folder's own wine prefix.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(mingw_prefix x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${mingw_prefix}-gcc-posix)
set(CMAKE_CXX_COMPILER ${mingw_prefix}-g++-posix)
set(CMAKE_RC_COMPILER ${mingw_prefix}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${mingw_prefix})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
# Unicode calls and no min/max macros from windows.h.
add_compile_definitions(UNICODE _UNICODE NOMINMAX WIN32_LEAN_AND_MEAN _WIN32_WINNT=0x0601)

# The build runs its generators under wine: it must be there.
find_program(VELMORA_WINE NAMES wine REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR bash ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run.sh
                                  ${CMAKE_BINARY_DIR}/wineprefix)

# GoogleTest is built from Debian's sources with this toolchain. There is no Google Benchmark
# for it here, so the benchmarks are left out unless asked for. The window is built on the
# Win32 API and needs nothing more.
set(VELMORA_GTEST_FROM_SOURCE ON CACHE BOOL "Build GoogleTest from /usr/src/googletest")
set(VELMORA_BUILD_BENCH OFF CACHE BOOL "Build the benchmarks")
