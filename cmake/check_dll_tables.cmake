# cmake -DOBJDUMP=... -DDLL=... -DEXPORTS=a;b -DHOST_DLLS=x.dll;y.dll -P check_dll_tables.cmake
# Fails unless the DLL (or program) exports exactly EXPORTS by name and
# imports from no DLL beyond Windows' own and HOST_DLLS.
execute_process(COMMAND ${OBJDUMP} -p ${DLL} OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p ${DLL} failed")
endif()

# The export name table: "\t[   0] FilterEntry" rows, one per name, each
# turned into the name and a list separator (no bracket may reach a list:
# CMake would not split inside one).
string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table[^\n]*\n(([^\n]*\\[ *[0-9]+\\][^\n]*\n)*)" table "${dump}")
string(REGEX REPLACE "[^\n]*\\] ([^\n ]+)\n" "\\1;" exported "${CMAKE_MATCH_1}")
string(REGEX REPLACE ";$" "" exported "${exported}")
# Exports by ordinal alone would not be in the name table: compare the counts.
string(REGEX MATCH "Number in:\n[ \t]*Export Address Table[ \t]+([0-9a-fA-F]+)" _ "${dump}")
math(EXPR nAddresses "0x0${CMAKE_MATCH_1}")
list(LENGTH exported nNames)
if(NOT "${exported}" STREQUAL "${EXPORTS}" OR NOT nAddresses EQUAL nNames)
  message(FATAL_ERROR "${DLL} exports [${exported}] (${nAddresses} addresses), expected [${EXPORTS}]")
endif()

# Windows' own DLLs: the kernel, the C runtime and the API sets that stand for them.
string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${dump}")
set(foreign)
foreach(row IN LISTS imports)
  string(REGEX REPLACE "^DLL Name: " "" dll "${row}")
  string(TOLOWER "${dll}" dll_lower)
  set(known FALSE)
  foreach(host IN LISTS HOST_DLLS)
    string(TOLOWER "${host}" host_lower)
    if(dll_lower STREQUAL host_lower)
      set(known TRUE)
    endif()
  endforeach()
  if(dll_lower MATCHES "^(kernel32|user32|advapi32|msvcrt|ucrtbase|ntdll)\\.dll$"
     OR dll_lower MATCHES "^api-ms-win-")
    set(known TRUE)
  endif()
  if(NOT known)
    list(APPEND foreign ${dll})
  endif()
endforeach()
if(foreign)
  message(FATAL_ERROR "${DLL} imports from [${foreign}], beyond Windows and the host")
endif()
message(STATUS "${DLL}: exports [${exported}], imports from [${imports}]")
