# GoogleTest for the test programs of every folder (tests/, engine/tests/,
# tools/plate_ctl/tests/); included by each, it sets the targets up once.
#
# A cross build has no GoogleTest installed for its target: it builds one from
# source (Debian's googletest package: -DPLATE_GTEST_SOURCE=/usr/src/googletest).
# Those targets are global; an installed GoogleTest's imported targets are
# seen only in the folder that found it, so each folder finds it again.
# A test program is built for a quick build rather than for speed (-O1 in
# place of the build type's -O2 or -O3): what it tests, the solver, the engine
# and plate_ctl's libraries, keeps the build type's flags, so the tests check
# the code as it ships. GCC and Clang give the same IEEE results at any level
# (no contraction, no fast math, SSE2 or the target's own unit), so a
# reference value a test computes is the same at -O1.
#
# Under PLATE_SANITIZE the sanitizers watch the code under test (the
# libraries, in the test programs and in every process they start), not the
# test programs' own code, GoogleTest's assertions above all: instrumented,
# that takes three times as long to compile and checks nothing that ships.
# The programs still link the sanitizers' runtime, which the libraries need;
# PLATE_LIBRARIES_SANITIZED tells their code that it runs beside it.
function(plate_quick_build target)
  if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(${target} PRIVATE $<$<NOT:$<CONFIG:Debug>>:-O1>)
    if(PLATE_SANITIZE)
      target_compile_options(${target} PRIVATE -fno-sanitize=all)
      target_compile_definitions(${target} PRIVATE PLATE_LIBRARIES_SANITIZED)
    endif()
  endif()
endfunction()

# A test program of this build: built quickly, with the headers that nearly
# every test file includes (GoogleTest's above all) compiled once for all of
# them (plate_test_headers). Where a program's flags do not suit the
# precompiled headers, the compiler reads the headers as usual.
function(plate_test_program target)
  plate_quick_build(${target})
  target_precompile_headers(${target} REUSE_FROM plate_test_headers)
endfunction()

set(PLATE_GTEST_SOURCE "" CACHE PATH "GoogleTest sources to build with this build's compiler")
if(NOT TARGET GTest::gtest)
  if(PLATE_GTEST_SOURCE)
    set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    # MSVC: the same C runtime DLL as the rest of the build.
    set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
    add_subdirectory(${PLATE_GTEST_SOURCE} ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
    add_library(GTest::gtest ALIAS gtest)
    add_library(GTest::gtest_main ALIAS gtest_main)
    plate_quick_build(gtest)
    plate_quick_build(gtest_main)
  else()
    find_package(GTest REQUIRED)
  endif()
endif()
include(GoogleTest)

if(NOT TARGET plate_test_headers)
  add_library(plate_test_headers OBJECT ${PROJECT_SOURCE_DIR}/tests/support/test_headers.cpp)
  target_link_libraries(plate_test_headers PRIVATE GTest::gtest)
  plate_quick_build(plate_test_headers)
  target_precompile_headers(plate_test_headers PRIVATE
    <gtest/gtest.h> <algorithm> <chrono> <cmath> <cstdint> <cstdio> <cstdlib> <cstring>
    <filesystem> <functional> <limits> <optional> <sstream> <string> <thread> <vector>)
endif()
