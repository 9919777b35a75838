# The test suite's Windows pieces, used when cross-building for 64-bit Windows:
# GoogleTest built from source for the target, and the check of a DLL's or a
# program's export and import tables.

# Debian ships GoogleTest as source in /usr/src/googletest; built here with the
# cross compiler, statically, like our own test programs.
set(CTFILTER_GOOGLETEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources")
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
set(BUILD_SHARED_LIBS OFF)
add_subdirectory(${CTFILTER_GOOGLETEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

# A test that TARGET exports exactly the names EXPORTS (none for a program)
# and imports from no DLL beyond Windows' kernel and C runtime, the further
# Windows DLLs named in WINDOWS, the host's two libraries and the project's
# LIBRARIES (targets).
function(ctfilter_add_dll_check target)
  cmake_parse_arguments(PARSE_ARGV 1 check "" "" "EXPORTS;LIBRARIES;WINDOWS")
  find_program(CTFILTER_OBJDUMP NAMES ${CMAKE_OBJDUMP} x86_64-w64-mingw32-objdump REQUIRED)
  set(allowed $<TARGET_FILE_NAME:VynFlt> $<TARGET_FILE_NAME:ZefUtl> ${check_WINDOWS})
  foreach(library IN LISTS check_LIBRARIES)
    list(APPEND allowed $<TARGET_FILE_NAME:${library}>)
  endforeach()
  add_test(NAME ${target}_dll_tables
    COMMAND ${CMAKE_COMMAND}
      -DOBJDUMP=${CTFILTER_OBJDUMP}
      -DDLL=$<TARGET_FILE:${target}>
      "-DEXPORTS=${check_EXPORTS}"
      "-DHOST_DLLS=${allowed}"
      -P ${PROJECT_SOURCE_DIR}/cmake/check_dll_tables.cmake)
endfunction()
