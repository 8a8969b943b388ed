# Cross-builds 64-bit Windows executables with Debian's mingw-w64
# (g++-mingw-w64-x86-64-posix):
#   cmake -S . -B build-windows \
#         -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/x86_64-w64-mingw32.cmake
# Test programs run under wine, found on PATH unless PLATE_CROSS_EMULATOR
# names it.
#
# The arithmetic flags come from the top-level CMakeLists.txt, as for every
# compiler: -ffp-contract=off, and on this target GCC computes in SSE2 (never
# x87) by default. It also selects mingw-w64's own correctly rounded printf
# and strtod (__USE_MINGW_ANSI_STDIO) and links statically.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(plate_cross_triple x86_64-w64-mingw32)
# The posix thread model: the win32 one of GCC 12 has no std::thread, which
# the tests use.
find_program(CMAKE_C_COMPILER NAMES ${plate_cross_triple}-gcc-posix ${plate_cross_triple}-gcc)
find_program(CMAKE_CXX_COMPILER NAMES ${plate_cross_triple}-g++-posix ${plate_cross_triple}-g++)
find_program(CMAKE_RC_COMPILER NAMES ${plate_cross_triple}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${plate_cross_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  if(DEFINED PLATE_CROSS_EMULATOR)
    set(plate_emulator ${PLATE_CROSS_EMULATOR})
  else()
    find_program(plate_emulator wine)
  endif()
  if(plate_emulator)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${plate_emulator})
  endif()
endif()
