# ZEL_SANITIZE applies to every target of the build (libraries, tests, tools).
if(ZEL_SANITIZE)
  set(_san_flags -fsanitize=${ZEL_SANITIZE} -fno-omit-frame-pointer -g)
  if(ZEL_SANITIZE MATCHES "undefined")
    list(APPEND _san_flags -fno-sanitize-recover=undefined)
  endif()
  add_compile_options(${_san_flags})
  add_link_options(-fsanitize=${ZEL_SANITIZE})
endif()
