# Runs PROGRAM with the argument ARGUMENT (through EMULATOR when given) and writes what it prints
# to OUTPUT, replacing it only when the run succeeded.
#
#   cmake -DPROGRAM=... -DARGUMENT=... -DOUTPUT=... [-DEMULATOR=...] -P write_output.cmake
execute_process(COMMAND ${EMULATOR} ${PROGRAM} ${ARGUMENT}
  OUTPUT_FILE ${OUTPUT}.part
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE ${OUTPUT}.part)
  message(FATAL_ERROR "${PROGRAM} ${ARGUMENT} failed: ${status}")
endif()
file(RENAME ${OUTPUT}.part ${OUTPUT})
