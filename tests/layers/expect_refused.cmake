# Runs the layer check on the build's manifest with one wrong file added to a layer, and fails
# unless the check refuses it with the message that names the file, the include and the layers.
# Usage: cmake -DMANIFEST=<layers.cmake> -DCHECK=<check_layers.cmake> -DLAYER=<layer>
#              -DFILE=<fixture> -DEXPECTED=<text> -P expect_refused.cmake
execute_process(
  COMMAND ${CMAKE_COMMAND} -DMANIFEST=${MANIFEST} -DEXTRA_LAYER=${LAYER} -DEXTRA_FILE=${FILE}
          -P ${CHECK}
  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(result EQUAL 0)
  message(FATAL_ERROR "the layer check accepted ${FILE} in ${LAYER}")
endif()
string(REPLACE "\n" " " said "${out}${err}")
string(REGEX REPLACE "  +" " " said "${said}")
string(FIND "${said}" "${EXPECTED}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "the layer check refused ${FILE} but did not say '${EXPECTED}':\n${out}${err}")
endif()
# And without the wrong file, the same manifest passes.
execute_process(COMMAND ${CMAKE_COMMAND} -DMANIFEST=${MANIFEST} -P ${CHECK} RESULT_VARIABLE clean)
if(NOT clean EQUAL 0)
  message(FATAL_ERROR "the layer check refuses the build's own layers")
endif()
