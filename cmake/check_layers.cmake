# Checks the layers of the manifest cmake/Layers.cmake writes: every file of a layer may include
# ("#include "path"") only files of its own layer and of the layers it uses. An included file
# of the project that belongs to no layer is refused too. Fails listing every wrong include.
#
# Usage: cmake -DMANIFEST=<layers.cmake> [-DEXTRA_LAYER=<layer> -DEXTRA_FILE=<file>]
#              -P check_layers.cmake
# EXTRA_FILE is checked as if it belonged to EXTRA_LAYER (for the test of the check).
cmake_minimum_required(VERSION 3.25)
include(${MANIFEST})

function(short_name layer out)
  string(REGEX REPLACE "^rigmint_" "" name "${layer}")
  set(${out} ${name} PARENT_SCOPE)
endfunction()

function(relative file out)
  cmake_path(RELATIVE_PATH file BASE_DIRECTORY "${SOURCE_DIR}" OUTPUT_VARIABLE path)
  set(${out} ${path} PARENT_SCOPE)
endfunction()

# Which layer owns which file: OWNER_<hash of its path>.
foreach(layer IN LISTS LAYERS)
  foreach(file IN LISTS LAYER_${layer}_FILES)
    string(MD5 key "${file}")
    set(OWNER_${key} ${layer})
  endforeach()
endforeach()
if(DEFINED EXTRA_FILE)
  list(APPEND LAYER_${EXTRA_LAYER}_FILES ${EXTRA_FILE})
endif()

set(problems "")
foreach(layer IN LISTS LAYERS)
  set(allowed ${layer} ${LAYER_${layer}_USES})
  short_name(${layer} layer_name)
  set(uses_names "")
  foreach(use IN LISTS LAYER_${layer}_USES)
    short_name(${use} use_name)
    list(APPEND uses_names ${use_name})
  endforeach()
  list(JOIN uses_names ", " uses_text)
  if(uses_text STREQUAL "")
    set(uses_text "nothing")
  endif()
  foreach(file IN LISTS LAYER_${layer}_FILES)
    if(NOT EXISTS "${file}")
      continue()
    endif()
    file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    cmake_path(GET file PARENT_PATH folder)
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*$" "\\1" included "${line}")
      # Project headers are named from the project root; a name beside the file is taken too.
      if(EXISTS "${SOURCE_DIR}/${included}")
        cmake_path(ABSOLUTE_PATH included BASE_DIRECTORY "${SOURCE_DIR}" NORMALIZE
                   OUTPUT_VARIABLE target)
      elseif(EXISTS "${folder}/${included}")
        cmake_path(ABSOLUTE_PATH included BASE_DIRECTORY "${folder}" NORMALIZE
                   OUTPUT_VARIABLE target)
      else()
        continue()  # not the project's
      endif()
      relative("${file}" file_path)
      relative("${target}" target_path)
      string(MD5 key "${target}")
      set(owner "${OWNER_${key}}")
      if(owner STREQUAL "")
        list(APPEND problems
             "${file_path} includes ${target_path}, which is in no layer: list it among the sources of its library")
      elseif(NOT owner IN_LIST allowed)
        short_name(${owner} owner_name)
        list(APPEND problems
             "${file_path} (layer ${layer_name}) includes ${target_path} of layer ${owner_name}; ${layer_name} may use ${uses_text}")
      endif()
    endforeach()
  endforeach()
endforeach()

if(problems)
  list(JOIN problems "\n  " text)
  message(FATAL_ERROR "Wrong includes between layers:\n  ${text}\n(the layers and what each may use are declared with rigmint_layer() beside each library)")
endif()
