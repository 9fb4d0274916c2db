# The layering check: every quoted include in cpp/ must name a header of the
# including file's own area or of an area that its line in cpp/layers.txt
# names. Run by the build (cmake -DSOURCE_DIR=... -P check_layers.cmake);
# fails with every offending file and include.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/layers.cmake)
qv_read_layers(${SOURCE_DIR}/cpp/layers.txt)

set(faults)
file(GLOB folders LIST_DIRECTORIES true RELATIVE ${SOURCE_DIR}/cpp ${SOURCE_DIR}/cpp/*)
foreach(folder IN LISTS folders)
  if(IS_DIRECTORY ${SOURCE_DIR}/cpp/${folder} AND NOT folder IN_LIST QV_AREAS)
    list(APPEND faults "cpp/${folder}/ is no area of cpp/layers.txt")
  endif()
endforeach()

foreach(area IN LISTS QV_AREAS)
  set(allowed ${area} ${QV_DEPS_${area}})
  file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/cpp/${area}/*.hpp
       ${SOURCE_DIR}/cpp/${area}/*.cpp)
  foreach(source IN LISTS files)
    file(STRINGS ${SOURCE_DIR}/${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" header "${line}")
      string(REGEX MATCH "^[^/]*" target "${header}")
      if(header STREQUAL target)
        list(APPEND faults "${source} includes \"${header}\", which names no area")
      elseif(NOT target IN_LIST allowed)
        list(APPEND faults
             "${source} includes \"${header}\", but ${area} does not depend on ${target}")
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
