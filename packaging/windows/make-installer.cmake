# cmake -DBUILD=dir -DVERSION=1.0.0 -DOUT=dir -DWIXL=wixl -DMSIBUILD=msibuild -P make-installer.cmake
cmake_minimum_required(VERSION 3.20)
# The Windows installer and its portable zip, both of exactly what
# `cmake --install` puts in a prefix (the install rules are the one list of
# files): OUT/ctfilter-VERSION-x64.msi, made with wixl, and
# OUT/ctfilter-VERSION-x64.zip. The MSI installs per machine into
# Program Files\ctfilter, adds its bin folder to the system PATH, registers
# the WIC codec (bin\ctwic.dll) and on removal undoes all three.
set(stage ${BUILD}/installer/stage)
set(name ctfilter-${VERSION}-x64)
file(REMOVE_RECURSE ${stage})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${stage} --strip RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install ${BUILD} failed")
endif()
# The prefix is wherever the tree is put: pkg-config's own folder stands for it.
file(GLOB pc_files ${stage}/lib/pkgconfig/*.pc)
foreach(pc IN LISTS pc_files)
  file(READ ${pc} text)
  string(REGEX REPLACE "(^|\n)prefix=[^\n]*" "\\1prefix=\${pcfiledir}/../.." text "${text}")
  file(WRITE ${pc} "${text}")
endforeach()
file(GLOB_RECURSE files RELATIVE ${stage} ${stage}/*)
list(SORT files)
if(NOT "bin/ctwic.dll" IN_LIST files OR NOT "bin/ctconv.exe" IN_LIST files)
  message(FATAL_ERROR "the installed tree lacks ctconv.exe or ctwic.dll: ${files}")
endif()

# Identifiers of the MSI's tables: letters, digits, dots and underscores, and
# unique; a running number keeps them apart whatever the names.
set(n 0)
function(msi_id var prefix)
  math(EXPR n "${n} + 1")
  set(n ${n} PARENT_SCOPE)
  set(${var} ${prefix}${n} PARENT_SCOPE)
endfunction()

# One <Directory> per folder with one <Component> per file (its key path),
# written depth first. bin is BINDIR, for PATH; the codec's file and
# ctconv's component are kept for the rows added below.
set(components "")
set(directory_xml "")
function(write_folder relative indent)
  set(xml "")
  set(subfolders "")
  foreach(file IN LISTS files)
    get_filename_component(folder "${file}" DIRECTORY)
    if(folder STREQUAL relative)
      msi_id(component c)
      msi_id(id f)
      get_filename_component(leaf "${file}" NAME)
      string(APPEND xml "${indent}<Component Id=\"${component}\" Guid=\"*\" Win64=\"yes\">\n"
                        "${indent}  <File Id=\"${id}\" Name=\"${leaf}\" Source=\"${file}\" KeyPath=\"yes\"/>\n"
                        "${indent}</Component>\n")
      list(APPEND components ${component})
      if(file STREQUAL "bin/ctwic.dll")
        set(codec_file ${id} PARENT_SCOPE)
      endif()
      if(file STREQUAL "bin/ctconv.exe")
        set(bin_component ${component} PARENT_SCOPE)
      endif()
    elseif(relative STREQUAL "" OR folder MATCHES "^${relative}/")
      if(relative STREQUAL "")
        set(below "${folder}")
      else()
        string(LENGTH "${relative}/" skip)
        string(SUBSTRING "${folder}" ${skip} -1 below)
      endif()
      string(REGEX REPLACE "/.*" "" child "${below}")
      if(NOT child STREQUAL "")
        list(APPEND subfolders ${child})
      endif()
    endif()
  endforeach()
  list(REMOVE_DUPLICATES subfolders)
  foreach(child IN LISTS subfolders)
    if(relative STREQUAL "")
      set(path ${child})
    else()
      set(path ${relative}/${child})
    endif()
    msi_id(directory d)
    if(path STREQUAL "bin")
      set(directory BINDIR)
    endif()
    set(directory_xml "")
    write_folder(${path} "${indent}  ")
    string(APPEND xml "${indent}<Directory Id=\"${directory}\" Name=\"${child}\">\n${directory_xml}${indent}</Directory>\n")
  endforeach()
  set(directory_xml "${xml}" PARENT_SCOPE)
  set(components "${components}" PARENT_SCOPE)
  set(n ${n} PARENT_SCOPE)
  foreach(var IN ITEMS codec_file bin_component)
    if(DEFINED ${var})
      set(${var} ${${var}} PARENT_SCOPE)
    endif()
  endforeach()
endfunction()
write_folder("" "          ")

set(refs "")
foreach(component IN LISTS components)
  string(APPEND refs "      <ComponentRef Id=\"${component}\"/>\n")
endforeach()
file(WRITE ${BUILD}/installer/${name}.wxs "<?xml version=\"1.0\" encoding=\"utf-8\"?>
<Wix xmlns=\"http://schemas.microsoft.com/wix/2006/wi\">
  <Product Id=\"*\" Name=\"ctfilter ${VERSION}\" Language=\"1033\" Version=\"${VERSION}\" Manufacturer=\"ctfilter\"
           UpgradeCode=\"8d3f6c1e-5b2a-4c7d-9e10-2f4a6b8c0d1e\">
    <Package Description=\"Scitex CT filter, host library, converter and WIC codec\" InstallerVersion=\"500\"
             Compressed=\"yes\" InstallScope=\"perMachine\"/>
    <Media Id=\"1\" Cabinet=\"ctfilter.cab\" EmbedCab=\"yes\"/>
    <MajorUpgrade DowngradeErrorMessage=\"A newer ctfilter is installed.\"/>
    <Directory Id=\"TARGETDIR\" Name=\"SourceDir\">
      <Directory Id=\"ProgramFiles64Folder\">
        <Directory Id=\"INSTALLDIR\" Name=\"ctfilter\">
${directory_xml}        </Directory>
      </Directory>
    </Directory>
    <Feature Id=\"Complete\" Level=\"1\">
${refs}    </Feature>
  </Product>
</Wix>
")
file(MAKE_DIRECTORY ${OUT})
# Sources relative to the installed tree, where wixl looks for them.
execute_process(COMMAND ${WIXL} -a x64 -o ${OUT}/${name}.msi ${BUILD}/installer/${name}.wxs
                WORKING_DIRECTORY ${stage} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "wixl failed on ${BUILD}/installer/${name}.wxs")
endif()

# What wixl does not write: the PATH entry (appended to the system's, removed
# with the product) and the codec's self-registration, with their actions
# where Windows' standard sequence puts them.
set(queries
  "CREATE TABLE `Environment` (`Environment` CHAR(72) NOT NULL, `Name` CHAR(255) NOT NULL LOCALIZABLE, `Value` CHAR(255) LOCALIZABLE, `Component_` CHAR(72) NOT NULL PRIMARY KEY `Environment`)"
  "INSERT INTO `Environment` (`Environment`, `Name`, `Value`, `Component_`) VALUES ('PathToBin', '=-*PATH', '[~]<semicolon>[BINDIR]', '${bin_component}')"
  "CREATE TABLE `SelfReg` (`File_` CHAR(72) NOT NULL, `Cost` INT PRIMARY KEY `File_`)"
  "INSERT INTO `SelfReg` (`File_`, `Cost`) VALUES ('${codec_file}', 0)"
  "INSERT INTO `InstallExecuteSequence` (`Action`, `Condition`, `Sequence`) VALUES ('SelfUnregModules', '', 2200)"
  "INSERT INTO `InstallExecuteSequence` (`Action`, `Condition`, `Sequence`) VALUES ('RemoveEnvironmentStrings', '', 3300)"
  "INSERT INTO `InstallExecuteSequence` (`Action`, `Condition`, `Sequence`) VALUES ('WriteEnvironmentStrings', '', 5200)"
  "INSERT INTO `InstallExecuteSequence` (`Action`, `Condition`, `Sequence`) VALUES ('SelfRegModules', '', 5600)")
# One query a run; <semicolon> stands for what would split a CMake list.
foreach(query IN LISTS queries)
  string(REPLACE "<semicolon>" ";" query "${query}")
  execute_process(COMMAND ${MSIBUILD} ${OUT}/${name}.msi -q "${query}" RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "msibuild failed on: ${query}")
  endif()
endforeach()

# The zip: the same tree in a folder of the product's name.
file(REMOVE_RECURSE ${BUILD}/installer/zip)
file(COPY ${stage}/ DESTINATION ${BUILD}/installer/zip/${name})
file(REMOVE ${OUT}/${name}.zip)
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${OUT}/${name}.zip --format=zip ${name}
                WORKING_DIRECTORY ${BUILD}/installer/zip RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the zip could not be made")
endif()
message(STATUS "${OUT}/${name}.msi and ${name}.zip: ${files}")
