# Cross-build for 64-bit Windows with Debian's mingw-w64 (posix threads, which
# GoogleTest needs); ctest runs every .exe through Wine.
#   cmake -S . -B build-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${MINGW_TRIPLET}-windres)
set(CMAKE_OBJDUMP ${MINGW_TRIPLET}-objdump CACHE FILEPATH "objdump for the target")

# The compiler's own tree, then the image libraries scripts/windows-deps.sh
# builds into the build folder (libpng, libtiff; ctconv.exe is built when they are there).
set(CTFILTER_WINDOWS_DEPS ${CMAKE_BINARY_DIR}/windows-deps CACHE PATH "Image libraries built for Windows")
set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_TRIPLET} ${CTFILTER_WINDOWS_DEPS})
# pkg-config sees those libraries alone (libdeflate, zstd), never the
# machine's own. Not from a try-compile, whose build folder is another: the
# environment is the whole configure run's.
get_property(CTFILTER_IN_TRY_COMPILE GLOBAL PROPERTY IN_TRY_COMPILE)
if(NOT CTFILTER_IN_TRY_COMPILE)
  set(ENV{PKG_CONFIG_LIBDIR} ${CTFILTER_WINDOWS_DEPS}/lib/pkgconfig)
  set(ENV{PKG_CONFIG_PATH} "")
endif()
# zlib from libz-mingw-w64-dev, linked statically: its import library would need zlib1.dll.
set(ZLIB_LIBRARY /usr/${MINGW_TRIPLET}/lib/libz.a CACHE FILEPATH "zlib for Windows, static")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Debian's wine64 package installs the loader outside PATH.
find_program(CTFILTER_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
# Wine's own diagnostics would bury the tests' output; -DCTFILTER_WINEDEBUG= to see them.
set(CTFILTER_WINEDEBUG -all CACHE STRING "WINEDEBUG for programs run by ctest")
# Wine stores a Windows file name in the Unix locale's character set, so the
# locale is UTF-8 (any name fits; in the C locale none beyond ASCII does), and
# the same for every run.
if(CTFILTER_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR
    /usr/bin/env WINEDEBUG=${CTFILTER_WINEDEBUG} LC_ALL=C.UTF-8 ${CTFILTER_WINE})
endif()

# Programs and DLLs carry their own libgcc, libstdc++ and winpthread (which
# std::mutex needs), so they run under Wine, and on a host, with no DLL beyond
# Windows' own and ours. Import libraries of our DLLs are linked by full path.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")
