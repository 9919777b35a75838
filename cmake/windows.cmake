# Building for Windows: DLL names as a host expects them, resource-only DLLs,
# and paths as the programs under test see them.

# find_package(TIFF) brings the static libtiff's codec libraries along.
list(APPEND CMAKE_MODULE_PATH ${CMAKE_CURRENT_LIST_DIR}/windows)

# DLLs under the names a host loads (VynFlt.dll, not libVynFlt.dll).
set(CMAKE_SHARED_LIBRARY_PREFIX "")
set(CMAKE_SHARED_MODULE_PREFIX "")

# A resource-only DLL <output_dir>/ZOZIdor.dll from a string-table source (the
# text the other platforms read as it is), compiled with windres. A generated
# wrapper supplies the constants the source names (LANG_GERMAN, ...).
function(ctfilter_add_resource_module target source output_dir)
  set(wrapper ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc)
  file(CONFIGURE OUTPUT ${wrapper} CONTENT "#include <winresrc.h>\n#include \"${source}\"\n" @ONLY)
  set_source_files_properties(${wrapper} PROPERTIES OBJECT_DEPENDS ${source})
  add_library(${target} MODULE ${wrapper})
  # No code, no C runtime and no entry point: loaded as data only.
  set_target_properties(${target} PROPERTIES
    LINKER_LANGUAGE C
    PREFIX ""
    OUTPUT_NAME ZOZIdor
    LIBRARY_OUTPUT_DIRECTORY ${output_dir})
  target_link_options(${target} PRIVATE -nostdlib -Wl,-e,0 -s)
endfunction()

# The path of a build file as a program under test sees it: under Wine the
# machine's root is drive Z:.
function(ctfilter_program_path var path)
  if(CMAKE_CROSSCOMPILING AND CMAKE_CROSSCOMPILING_EMULATOR)
    set(${var} "Z:${path}" PARENT_SCOPE)
  else()
    set(${var} "${path}" PARENT_SCOPE)
  endif()
endfunction()
