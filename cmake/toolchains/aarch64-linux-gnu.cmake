# Cross-builds for 64-bit Arm Linux with Debian's g++-aarch64-linux-gnu:
#   cmake -S . -B build-aarch64 \
#         -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/aarch64-linux-gnu.cmake
# Test programs run under qemu-user with the target's own C library (Debian's
# libc6-arm64-cross); the emulator is found on PATH unless
# PLATE_CROSS_EMULATOR names it.
#
# GCC fuses a * b + c into one rounding by default on this target; the
# top-level CMakeLists.txt turns that off for every compiler with
# -ffp-contract=off, and nothing here adds arithmetic flags of its own.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(plate_cross_triple aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${plate_cross_triple}-gcc)
set(CMAKE_CXX_COMPILER ${plate_cross_triple}-g++)

set(plate_cross_sysroot /usr/${plate_cross_triple})
set(CMAKE_FIND_ROOT_PATH ${plate_cross_sysroot})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  if(DEFINED PLATE_CROSS_EMULATOR)
    set(plate_emulator ${PLATE_CROSS_EMULATOR})
  else()
    find_program(plate_emulator qemu-aarch64)
  endif()
  if(plate_emulator)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${plate_emulator} -L ${plate_cross_sysroot})
  endif()
endif()
