# The layering check: every quoted include in cpp/ must name a header of the
# including file's own area or room, or of one that its line in
# cpp/layers.txt names (naming an area allows each of its rooms). Run by the
# build (cmake -DSOURCE_DIR=... -P check_layers.cmake); fails with every
# offending file and include.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/layers.cmake)
qv_read_layers(${SOURCE_DIR}/cpp/layers.txt)

# The layer that a path under cpp/ lies in: the longest area or room of the
# table that holds it; "" for none.
function(qv_layer_of path out)
  set(found "")
  foreach(layer IN LISTS QV_LAYERS)
    string(LENGTH "${layer}" length)
    string(LENGTH "${found}" found_length)
    if(path MATCHES "^${layer}/" AND length GREATER found_length)
      set(found ${layer})
    endif()
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

set(faults)
set(roomed_areas)
foreach(layer IN LISTS QV_LAYERS)
  if(layer MATCHES "^([^/]+)/")
    list(APPEND roomed_areas ${CMAKE_MATCH_1})
  endif()
endforeach()
list(REMOVE_DUPLICATES roomed_areas)

file(GLOB folders LIST_DIRECTORIES true RELATIVE ${SOURCE_DIR}/cpp ${SOURCE_DIR}/cpp/*)
foreach(folder IN LISTS folders)
  if(IS_DIRECTORY ${SOURCE_DIR}/cpp/${folder} AND NOT folder IN_LIST QV_AREAS)
    list(APPEND faults "cpp/${folder}/ is no area of cpp/layers.txt")
  endif()
endforeach()
foreach(area IN LISTS roomed_areas)
  file(GLOB entries LIST_DIRECTORIES true RELATIVE ${SOURCE_DIR}/cpp ${SOURCE_DIR}/cpp/${area}/*)
  foreach(entry IN LISTS entries)
    if(IS_DIRECTORY ${SOURCE_DIR}/cpp/${entry})
      if(NOT entry IN_LIST QV_LAYERS)
        list(APPEND faults "cpp/${entry}/ is no room of cpp/layers.txt")
      endif()
    else()
      list(APPEND faults "cpp/${entry} lies in ${area}, whose files lie in its rooms")
    endif()
  endforeach()
endforeach()

foreach(area IN LISTS QV_AREAS)
  file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR}/cpp ${SOURCE_DIR}/cpp/${area}/*.hpp
       ${SOURCE_DIR}/cpp/${area}/*.cpp)
  foreach(source IN LISTS files)
    qv_layer_of(${source} layer)
    set(allowed ${layer} ${QV_DEPS_${layer}})
    file(STRINGS ${SOURCE_DIR}/cpp/${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" header "${line}")
      qv_layer_of(${header} target)
      string(REGEX MATCH "^[^/]*" target_area "${target}")
      if(target STREQUAL "")
        list(APPEND faults "cpp/${source} includes \"${header}\", which names no area")
      elseif(NOT target IN_LIST allowed AND NOT target_area IN_LIST allowed)
        list(APPEND faults
             "cpp/${source} includes \"${header}\", but ${layer} does not depend on ${target}")
      endif()
    endforeach()
  endforeach()
endforeach()

if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "Includes across the layers of cpp/layers.txt:\n  ${text}\n"
                      "Move what both need into an area below both, or name the area in "
                      "cpp/layers.txt when it lies below.")
endif()
