cmake_policy(VERSION 3.20)
# cmake -DREFERENCE_BUILD=dir "-DCANDIDATE=[emulator;]ctconv.exe" -DSAMPLES=dir -DWORK=dir
#       -P compare_builds.cmake
# The same conversions by two builds of ctconv (Linux's, brought up to date in
# REFERENCE_BUILD first, and Windows'), each in
# a folder of its own under the same relative names: every output equal byte
# for byte, and every step ending with the same status and message (line ends
# aside). Each format both ways, regions, scaling, depths, compressions,
# names, batches, an existing output and --force.
set(steps
  "chart.ct chart.tif" "chart.ct chart.png" "chart.ct chart.ppm" "chart.ct chart.pam"
  "chart-transposed.ct transposed.tif" "chart-transposed.ct transposed.png"
  "wedge.ct wedge.tif" "wedge.ct wedge.png" "wedge.ct wedge.pgm" "wedge.ct wedge.ppm" "wedge.ct wedge.pam"
  "--region 3,4,30,20 chart.ct region.tif" "--region 5,0,40,29 chart-transposed.ct region.png"
  "--scale 17x41 chart.ct scaled.pam" "--scale 90x7 wedge.ct scaled.png"
  "--scale 13x13 chart-transposed.ct scaled-transposed.tif"
  "--depth 8 chart.ct grey.png" "--depth 24 chart.ct rgb.tif" "--depth 24 wedge.ct wedge-rgb.tif"
  "chart.tif chart-tif.ct" "chart.png chart-png.ct" "chart.ppm chart-ppm.ct" "chart.pam chart-pam.ct"
  "wedge.tif wedge-tif.ct" "wedge.png wedge-png.ct" "wedge.pgm wedge-pgm.ct" "wedge.pam wedge-pam.ct"
  "rgb.tif rgb.ct" "region.tif region.ct" "scaled.pam scaled.ct"
  "--compress deflate chart.ct deflate.tif" "--compress zstd --level 12 chart.ct zstd.tif"
  "--compress packbits --threads 3 wedge.ct packbits.tif" "--compress none wedge.ct plain.tif"
  "--compress deflate --level 1 --threads 4 chart-transposed.ct deflate1.tif" "--level 9 chart.ct level9.png"
  "deflate.tif deflate.ct" "zstd.tif zstd.ct" "packbits.tif packbits.ct" "level9.png level9.ct"
  "--name Probe transposed.tif named.ct"
  "-q -j 3 -o batch --to tif chart.ct chart-transposed.ct wedge.ct"
  "-q -j 2 -o batch-back chart.png wedge.pgm scaled.pam"
  "chart.ct chart.png" "--force wedge.ct chart.png" "missing.ct out.png" "wedge.png chart.ct"
  "info chart.ct chart-transposed.ct wedge.ct")

execute_process(COMMAND ${CMAKE_COMMAND} --build ${REFERENCE_BUILD} --target ctconv
  RESULT_VARIABLE status OUTPUT_VARIABLE log ERROR_VARIABLE log)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the reference ctconv in ${REFERENCE_BUILD} does not build:\n${log}")
endif()
set(REFERENCE ${REFERENCE_BUILD}/bin/ctconv)

file(REMOVE_RECURSE ${WORK})
foreach(side IN ITEMS reference candidate)
  file(MAKE_DIRECTORY ${WORK}/${side}/batch ${WORK}/${side}/batch-back)
  file(COPY ${SAMPLES}/chart.ct ${SAMPLES}/chart-transposed.ct ${SAMPLES}/wedge.ct
       DESTINATION ${WORK}/${side})
endforeach()

# Runs one step on one side: its status and its stdout and stderr with "\n" line ends.
function(run_step side step result_var)
  if(side STREQUAL "reference")
    set(program ${REFERENCE})
  else()
    set(program ${CANDIDATE})
  endif()
  separate_arguments(args UNIX_COMMAND "${step}")
  # Into files, not pipes: a Wine server the program starts would hold a
  # pipe open for seconds after the program ended.
  execute_process(COMMAND ${program} ${args} WORKING_DIRECTORY ${WORK}/${side}
    RESULT_VARIABLE status OUTPUT_FILE ${WORK}/${side}.out ERROR_FILE ${WORK}/${side}.err)
  file(READ ${WORK}/${side}.out out)
  file(READ ${WORK}/${side}.err err)
  string(REPLACE "\r\n" "\n" text "${out}${err}")
  set(${result_var} "exit ${status}\n${text}" PARENT_SCOPE)
endfunction()

set(failures)
foreach(step IN LISTS steps)
  run_step(reference "${step}" reference)
  run_step(candidate "${step}" candidate)
  if(NOT reference STREQUAL candidate)
    list(APPEND failures "ctconv ${step}:\n  reference: ${reference}\n  candidate: ${candidate}")
  endif()
endforeach()

file(GLOB_RECURSE reference_files RELATIVE ${WORK}/reference ${WORK}/reference/*)
file(GLOB_RECURSE candidate_files RELATIVE ${WORK}/candidate ${WORK}/candidate/*)
list(SORT reference_files)
list(SORT candidate_files)
if(NOT reference_files STREQUAL candidate_files)
  list(APPEND failures "files differ: [${reference_files}] and [${candidate_files}]")
endif()
list(LENGTH reference_files nFiles)
foreach(name IN LISTS reference_files)
  if(EXISTS ${WORK}/candidate/${name})
    file(SHA256 ${WORK}/reference/${name} reference_hash)
    file(SHA256 ${WORK}/candidate/${name} candidate_hash)
    if(NOT reference_hash STREQUAL candidate_hash)
      list(APPEND failures "${name} differs byte for byte")
    endif()
  endif()
endforeach()

if(failures)
  string(JOIN "\n" report ${failures})
  message(FATAL_ERROR "${report}")
endif()
list(LENGTH steps nSteps)
message(STATUS "${nSteps} steps, ${nFiles} files, the same from both builds")
