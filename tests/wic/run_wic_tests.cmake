# cmake -DEMULATOR=wine... -DCODEC=Z:/.../ctwic.dll -DTESTS=.../wic_codec_tests.exe -DWORK=dir -P run_wic_tests.cmake
# Registers the codec, runs the decoding tests, unregisters it, checks that
# the registry's classes and Explorer's kind map are as before (another
# program's type for .sct kept throughout), and that WIC then finds no
# decoder for CT files.
# Backslashes: with forward ones Windows' loader looks for cthost.dll in the
# program's folder, not the codec's.
string(REPLACE "/" "\\" CODEC "${CODEC}")
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

function(run)
  execute_process(COMMAND ${EMULATOR} ${ARGN} RESULT_VARIABLE rc)
  set(rc ${rc} PARENT_SCOPE)
endfunction()

# What registering may touch, as reg.exe exports it.
set(keys "HKLM\\Software\\Classes" "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer")
function(snapshot name)
  set(i 0)
  foreach(key IN LISTS keys)
    math(EXPR i "${i} + 1")
    execute_process(COMMAND ${EMULATOR} reg export ${key} Z:${WORK}/${name}-${i}.reg /y
                    RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
    if(NOT EXISTS ${WORK}/${name}-${i}.reg)
      file(WRITE ${WORK}/${name}-${i}.reg "")  # no such key
    endif()
  endforeach()
endfunction()

# Another program's type for .sct, which the codec must neither take over
# nor remove.
set(other_key "HKLM\\Software\\Classes\\.sct")
# A failure leaves the prefix as it found it, so the next run starts clean.
function(fail message)
  run(regsvr32 /u /s ${CODEC})
  run(reg delete ${other_key} /f)
  message(FATAL_ERROR "${message}")
endfunction()
run(regsvr32 /u /s ${CODEC})  # what an interrupted run may have left
run(reg add ${other_key} /ve /d other.picture /f)
snapshot(before)
run(regsvr32 /s ${CODEC})
if(NOT rc EQUAL 0)
  fail("regsvr32 /s ${CODEC} failed (${rc})")
endif()
execute_process(COMMAND ${EMULATOR} reg query ${other_key} /ve OUTPUT_VARIABLE other)
if(NOT other MATCHES "other\\.picture")
  fail("registering replaced another program's type for .sct: ${other}")
endif()
run(${TESTS} --gtest_filter=-*Unregistered*)
set(decoding_rc ${rc})
run(regsvr32 /u /s ${CODEC})
set(unregister_rc ${rc})
snapshot(after)
if(NOT decoding_rc EQUAL 0)
  fail("the decoding tests failed")
endif()
if(NOT unregister_rc EQUAL 0)
  fail("regsvr32 /u /s ${CODEC} failed (${unregister_rc})")
endif()
set(i 0)
foreach(key IN LISTS keys)
  math(EXPR i "${i} + 1")
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/before-${i}.reg ${WORK}/after-${i}.reg
                  RESULT_VARIABLE same)
  if(NOT same EQUAL 0)
    fail("unregistering left ${key} other than it was (${WORK}/before-${i}.reg, after-${i}.reg)")
  endif()
endforeach()
run(reg delete ${other_key} /f)
run(${TESTS} --gtest_filter=*Unregistered*)
if(NOT rc EQUAL 0)
  fail("WIC still opens CT files after unregistering")
endif()
