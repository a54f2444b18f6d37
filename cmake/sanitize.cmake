# TAVELIN_SANITIZE: a list of sanitizers every target is built with, e.g. "address;undefined"
# (the unit tests run this way in `make test`, in a build folder of their own). Every finding
# ends the test that made it.
set(TAVELIN_SANITIZE "" CACHE STRING "Sanitizers to build with (address, undefined, ...)")
if(TAVELIN_SANITIZE)
  list(JOIN TAVELIN_SANITIZE "," _tavelin_sanitizers)
  add_compile_options(-fsanitize=${_tavelin_sanitizers} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${_tavelin_sanitizers})
endif()
