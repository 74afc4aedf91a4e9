# Fails unless the module's dynamic symbol table defines `_mod_descrip` and nothing else.
# Usage: cmake -DNM=<nm> -DMODULE=<file> -P check_exports.cmake
execute_process(COMMAND ${NM} -D --defined-only ${MODULE}
  OUTPUT_VARIABLE symbols RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${MODULE}")
endif()
string(REGEX REPLACE "\n$" "" symbols "${symbols}")
string(REPLACE "\n" ";" lines "${symbols}")
set(names "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^.* " "" name "${line}")
  list(APPEND names "${name}")
endforeach()
if(NOT names STREQUAL "_mod_descrip")
  message(FATAL_ERROR "${MODULE} exports [${names}], expected only _mod_descrip")
endif()
