# find_package(TIFF) in the Windows build: CMake's own module, then the
# libraries of the codecs in the static libtiff scripts/windows-deps.sh builds
# (zlib, libdeflate, zstd) added to TIFF::TIFF, since a static library names
# none of its own.
include(${CMAKE_ROOT}/Modules/FindTIFF.cmake)
if(TIFF_FOUND AND TARGET TIFF::TIFF)
  get_property(codecs_added TARGET TIFF::TIFF PROPERTY CTFILTER_CODECS_ADDED)
  if(NOT codecs_added)
    find_package(ZLIB REQUIRED)
    find_library(CTFILTER_DEFLATE_LIBRARY NAMES deflate)
    find_library(CTFILTER_ZSTD_LIBRARY NAMES zstd)
    set(codecs ZLIB::ZLIB)
    foreach(library IN ITEMS CTFILTER_DEFLATE_LIBRARY CTFILTER_ZSTD_LIBRARY)
      if(${library})
        list(APPEND codecs ${${library}})
      endif()
    endforeach()
    set_property(TARGET TIFF::TIFF APPEND PROPERTY INTERFACE_LINK_LIBRARIES ${codecs})
    set_property(TARGET TIFF::TIFF PROPERTY CTFILTER_CODECS_ADDED TRUE)
  endif()
endif()
