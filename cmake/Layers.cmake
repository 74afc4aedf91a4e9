# The layers of the program and what each may use.
#
# Every library (and the module and the program) is one layer: its files are the sources of its
# target, headers included. rigmint_layer() names the layers it uses, which are what it links,
# and the build checks that each file of a layer includes (#include "...") only files of its own
# layer and of the layers it names. With the project root as the one include folder every
# header could be reached, so the check, not the compiler, keeps the layers apart: a wrong
# include fails the build before anything of that layer is compiled.
#
# Each layer has a folder of its own, named as the layer: rigmint_rig is program/rig/,
# rigmint_activation plugin/activation/. The plug-in module's layers are under plugin/, the
# rigmint program's under program/, and contract/ holds what both sides agree on.
#
#   add_library(rigmint_rig STATIC scene_reader.cc scene_reader.h rig.h)   # program/rig/
#   rigmint_layer(rigmint_rig USES rigmint_readers rigmint_text)
#
# Layers are checked once every layer is declared: rigmint_check_layers() at the end of the
# top-level CMakeLists.txt.

# Declares `target` a layer that uses exactly the layers after USES (and links them; INTERFACE
# for an interface library, PUBLIC otherwise). Other libraries it links (system ones) go after
# LIBRARIES.
function(rigmint_layer target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "USES;LIBRARIES")
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    set(scope INTERFACE)
  elseif(type MATCHES "^(MODULE_LIBRARY|EXECUTABLE)$")
    set(scope PRIVATE)
  else()
    set(scope PUBLIC)
  endif()
  target_include_directories(${target} ${scope} ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} ${scope} ${arg_USES} ${arg_LIBRARIES})
  set_property(TARGET ${target} PROPERTY RIGMINT_LAYER_USES "${arg_USES}")
  set_property(GLOBAL APPEND PROPERTY RIGMINT_LAYERS ${target})
endfunction()

# The absolute paths of the files of `target`.
function(rigmint_layer_files target out)
  get_target_property(dir ${target} SOURCE_DIR)
  get_target_property(sources ${target} SOURCES)
  if(NOT sources)
    get_target_property(sources ${target} INTERFACE_SOURCES)
  endif()
  set(files "")
  foreach(source IN LISTS sources)
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${dir} NORMALIZE OUTPUT_VARIABLE file)
    list(APPEND files ${file})
  endforeach()
  set(${out} ${files} PARENT_SCOPE)
endfunction()

# Writes the layers into a manifest and checks it at build time, before every layer is built.
function(rigmint_check_layers)
  get_property(layers GLOBAL PROPERTY RIGMINT_LAYERS)
  set(manifest "set(SOURCE_DIR \"${PROJECT_SOURCE_DIR}\")\nset(LAYERS ${layers})\n")
  set(all_files "")
  foreach(layer IN LISTS layers)
    rigmint_layer_files(${layer} files)
    get_target_property(uses ${layer} RIGMINT_LAYER_USES)
    string(APPEND manifest "set(LAYER_${layer}_FILES \"${files}\")\n")
    string(APPEND manifest "set(LAYER_${layer}_USES \"${uses}\")\n")
    list(APPEND all_files ${files})
  endforeach()
  set(manifest_file ${PROJECT_BINARY_DIR}/layers.cmake)
  file(CONFIGURE OUTPUT ${manifest_file} CONTENT "${manifest}")
  set(stamp ${PROJECT_BINARY_DIR}/layers.checked)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DMANIFEST=${manifest_file} -P ${PROJECT_SOURCE_DIR}/cmake/check_layers.cmake
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${PROJECT_SOURCE_DIR}/cmake/check_layers.cmake ${manifest_file} ${all_files}
    COMMENT "Checking that each layer includes only what it may use"
    VERBATIM)
  add_custom_target(rigmint_layer_check DEPENDS ${stamp})
  foreach(layer IN LISTS layers)
    add_dependencies(${layer} rigmint_layer_check)
  endforeach()
  set(RIGMINT_LAYER_MANIFEST ${manifest_file} PARENT_SCOPE)
endfunction()
