# Where things are installed (cmake --install BUILD [--prefix P], DESTDIR
# honoured): GNUInstallDirs' folders, relative to the prefix.
#   bin/ctconv, share/man/man1/ctconv.1
#   lib/<arch>/libcthost.so.1 (and its soname and development links)
#   lib/<arch>/cthost/: the filter, VynFlt, ZefUtl and resources/, which the
#     host library finds relative to itself (CTHOST_PRIVATE_DIR)
#   include/cthost.h, lib/<arch>/pkgconfig/cthost.pc, lib/<arch>/cmake/cthost/
include(GNUInstallDirs)

# The private folder's name below the library folder; cthost/filter_library.cpp
# looks there first, then beside itself (the build tree, Windows).
set(CTHOST_PRIVATE_DIR cthost)
if(WIN32)
  set(CTHOST_PRIVATE_INSTALL_DIR ${CMAKE_INSTALL_BINDIR})  # DLLs beside the programs
else()
  set(CTHOST_PRIVATE_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/${CTHOST_PRIVATE_DIR})
endif()

# True when the library folder is one the loader searches anyway.
if(CMAKE_INSTALL_FULL_LIBDIR IN_LIST CMAKE_PLATFORM_IMPLICIT_LINK_DIRECTORIES OR
   CMAKE_INSTALL_FULL_LIBDIR IN_LIST CMAKE_CXX_IMPLICIT_LINK_DIRECTORIES)
  set(CTFILTER_SYSTEM_LIBDIR TRUE)
else()
  set(CTFILTER_SYSTEM_LIBDIR FALSE)
endif()

# A program or plug-in installed in DIR (relative to the prefix, or
# absolute) that links the host library: no run path when the library folder
# is one the loader searches anyway (/usr/lib/<arch>, as packaged), else one
# relative to itself, so an installed tree can move and never points into the
# build. Further arguments come first in the run path ("$ORIGIN").
function(ctfilter_install_rpath target dir)
  if(WIN32)
    return()
  endif()
  set(rpath ${ARGN})
  if(NOT CTFILTER_SYSTEM_LIBDIR)
    if(IS_ABSOLUTE "${dir}")
      set(full_dir "${dir}")
    else()
      set(full_dir "${CMAKE_INSTALL_PREFIX}/${dir}")
    endif()
    file(RELATIVE_PATH relative "${full_dir}" "${CMAKE_INSTALL_FULL_LIBDIR}")
    list(APPEND rpath "\$ORIGIN/${relative}")
  endif()
  set_target_properties(${target} PROPERTIES INSTALL_RPATH "${rpath}")
endfunction()
