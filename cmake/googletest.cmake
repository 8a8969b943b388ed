# GoogleTest for the test programs of every folder (tests/, engine/tests/,
# tools/plate_ctl/tests/); included by each, it sets the targets up once.
#
# A cross build has no GoogleTest installed for its target: it builds one from
# source (Debian's googletest package: -DPLATE_GTEST_SOURCE=/usr/src/googletest).
# Those targets are global; an installed GoogleTest's imported targets are
# seen only in the folder that found it, so each folder finds it again.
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
  else()
    find_package(GTest REQUIRED)
  endif()
endif()
include(GoogleTest)
