# Fails when one of FILES (a ;-list of ELF programs and modules) needs the shared C++ runtime:
# rigmint and the module carry their own copy, so that starting a run loads neither.
# Usage: cmake -DOBJDUMP=<objdump> -DFILES=<a;b> -P check_static_runtime.cmake
foreach(file IN LISTS FILES)
  execute_process(COMMAND ${OBJDUMP} -p ${file} OUTPUT_VARIABLE listing RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} failed on ${file}")
  endif()
  string(REGEX MATCHALL "NEEDED +[^\n]+" needed "${listing}")
  foreach(line IN LISTS needed)
    if(line MATCHES "libstdc\\+\\+|libgcc_s")
      message(FATAL_ERROR "${file} needs the shared runtime: ${line}")
    endif()
  endforeach()
endforeach()
