# zel_require_listed(<dir> <suffix> <names...>): fails the configure step when
# <dir> holds a file <name><suffix> that the explicit list does not name, so
# a new test, benchmark or fuzz target cannot be left out of the build
# unnoticed (the lists themselves stay explicit).
function(zel_require_listed dir suffix)
  file(GLOB _present RELATIVE ${dir} ${dir}/*${suffix})
  foreach(file IN LISTS _present)
    string(REGEX REPLACE "${suffix}$" "" name ${file})
    if(NOT name IN_LIST ARGN)
      message(FATAL_ERROR "${dir}/${file} is not listed in ${CMAKE_CURRENT_LIST_FILE}")
    endif()
  endforeach()
endfunction()
