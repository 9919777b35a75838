# Warnings as errors on our own code only (not on GoogleTest or system headers).
function(ctfilter_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
endfunction()
