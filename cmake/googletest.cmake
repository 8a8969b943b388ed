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
function(plate_test_program target)
  if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(${target} PRIVATE $<$<NOT:$<CONFIG:Debug>>:-O1>)
  endif()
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
    plate_test_program(gtest)
    plate_test_program(gtest_main)
  else()
    find_package(GTest REQUIRED)
  endif()
endif()
include(GoogleTest)
