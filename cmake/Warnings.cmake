# Warnings for our own targets: zel_warnings(<target>).
function(zel_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter)
endfunction()
