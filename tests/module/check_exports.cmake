# Fails unless the module's dynamic symbol table defines `_mod_descrip` and nothing else, and,
# when DESCRIPTOR_BYTES is given, unless that symbol is exactly so many bytes long (the host of
# a 32-bit module reads six 32-bit words).
# Usage: cmake -DNM=<nm> -DMODULE=<file> [-DDESCRIPTOR_BYTES=<n>] -P check_exports.cmake
execute_process(COMMAND ${NM} -D --defined-only -S ${MODULE}
  OUTPUT_VARIABLE symbols RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${MODULE}")
endif()
string(REGEX REPLACE "\n$" "" symbols "${symbols}")
string(REPLACE "\n" ";" lines "${symbols}")
# Lines are "VALUE [SIZE] TYPE NAME"; the values are 8 hex digits wide in a 32-bit module and 16
# in a 64-bit one.
set(names "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^.* " "" name "${line}")
  list(APPEND names "${name}")
  if(name STREQUAL "_mod_descrip")
    set(descriptor_line "${line}")
  endif()
endforeach()
if(NOT names STREQUAL "_mod_descrip")
  message(FATAL_ERROR "${MODULE} exports [${names}], expected only _mod_descrip")
endif()
if(DEFINED DESCRIPTOR_BYTES)
  if(NOT descriptor_line MATCHES "^[0-9a-fA-F]+ ([0-9a-fA-F]+) [A-Za-z] _mod_descrip$")
    message(FATAL_ERROR "${NM} shows no size for _mod_descrip in ${MODULE}: '${descriptor_line}'")
  endif()
  math(EXPR bytes "0x${CMAKE_MATCH_1}")
  if(NOT bytes EQUAL DESCRIPTOR_BYTES)
    message(FATAL_ERROR
      "_mod_descrip in ${MODULE} is ${bytes} bytes, expected ${DESCRIPTOR_BYTES}")
  endif()
endif()
