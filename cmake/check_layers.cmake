# The layer check: an include that runs up a layer (the table is cmake/layers.cmake) fails.
# Included by the top CMakeLists.txt, this file adds the target that runs the check as part of
# every build, native and cross alike, again whenever a checked file changes. Run as a script
# it checks one tree, as the build and the tests do:
#   cmake -DVELMORA_ROOT=<top folder> [-DVELMORA_STAMP=<file>] -P cmake/check_layers.cmake
# VELMORA_STAMP is written only when every file passes.
if(CMAKE_SCRIPT_MODE_FILE)
  cmake_minimum_required(VERSION 3.25)
endif()
include(${CMAKE_CURRENT_LIST_DIR}/layers.cmake)

# The files the check reads under root, as paths from root: those of the layers that may not
# use everything. Further arguments go to file(GLOB_RECURSE), CONFIGURE_DEPENDS for the build.
function(velmora_checked_files root out)
  set(patterns "")
  foreach(layer IN LISTS velmora_layers)
    if(NOT "*" IN_LIST velmora_layer_uses_${layer})
      foreach(extension IN ITEMS h cc inc rc.in)
        list(APPEND patterns "${root}/${layer}/*.${extension}")
      endforeach()
    endif()
  endforeach()
  file(GLOB_RECURSE files ${ARGN} RELATIVE "${root}" ${patterns})
  list(REMOVE_DUPLICATES files)
  list(SORT files)
  set(${out} "${files}" PARENT_SCOPE)
endfunction()

if(NOT CMAKE_SCRIPT_MODE_FILE)
  # A file added or removed is seen by the next build, which then configures again.
  velmora_checked_files("${PROJECT_SOURCE_DIR}" layer_checked_files CONFIGURE_DEPENDS)
  list(TRANSFORM layer_checked_files PREPEND "${PROJECT_SOURCE_DIR}/")
  set(layer_stamp ${CMAKE_BINARY_DIR}/layers.checked)
  add_custom_command(
    OUTPUT ${layer_stamp}
    COMMAND ${CMAKE_COMMAND} -DVELMORA_ROOT=${PROJECT_SOURCE_DIR} -DVELMORA_STAMP=${layer_stamp}
            -P ${CMAKE_CURRENT_LIST_FILE}
    DEPENDS ${layer_checked_files} ${CMAKE_CURRENT_LIST_FILE} ${CMAKE_CURRENT_LIST_DIR}/layers.cmake
    COMMENT "Checking that no include runs up a layer"
    VERBATIM)
  add_custom_target(velmora_layers ALL DEPENDS ${layer_stamp})
  return()
endif()

if(NOT VELMORA_ROOT)
  message(FATAL_ERROR "check_layers: give -DVELMORA_ROOT=<the top folder of the sources>")
endif()

# The layer of a path from the top folder (a file, or a header as included), or "" when the
# path is none of ours: the longest layer whose folder holds it.
function(layer_of path out)
  set(found "")
  foreach(layer IN LISTS velmora_layers)
    string(LENGTH "${layer}" length)
    string(LENGTH "${found}" found_length)
    if(path MATCHES "^${layer}/" AND length GREATER found_length)
      set(found "${layer}")
    endif()
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

# What an include names, as a path from the top folder, or as "qt" for the toolkit: a quoted
# name is looked up beside the including file first, as the compiler does.
function(included_path file name quoted out)
  if(NOT quoted AND name MATCHES "^Q[A-Za-z]*(/|$)")
    set(${out} qt PARENT_SCOPE)
    return()
  endif()
  get_filename_component(folder "${VELMORA_ROOT}/${file}" DIRECTORY)
  if(quoted AND EXISTS "${folder}/${name}")
    get_filename_component(beside "${folder}/${name}" ABSOLUTE)
    file(RELATIVE_PATH name "${VELMORA_ROOT}" "${beside}")
  endif()
  set(${out} "${name}" PARENT_SCOPE)
endfunction()

# A layer as a message names it.
function(shown_as layer out)
  if(layer STREQUAL "qt")
    set(${out} "the toolkit (Qt)" PARENT_SCOPE)
  else()
    set(${out} "${layer}/" PARENT_SCOPE)
  endif()
endfunction()

set(refusals "")
velmora_checked_files("${VELMORA_ROOT}" files)
foreach(file IN LISTS files)
  layer_of("${file}" layer)
  file(STRINGS "${VELMORA_ROOT}/${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "#[ \t]*include[ \t]*([<\"])([^>\"]+)[>\"]")
      continue()
    endif()
    set(name "${CMAKE_MATCH_2}")
    if(CMAKE_MATCH_1 STREQUAL "\"")
      set(quoted ON)
      set(written "\"${name}\"")
    else()
      set(quoted OFF)
      set(written "<${name}>")
    endif()
    included_path("${file}" "${name}" ${quoted} path)
    if(path STREQUAL "qt")
      set(used qt)
    else()
      layer_of("${path}" used)
    endif()
    if(used STREQUAL "" OR used STREQUAL layer OR used IN_LIST velmora_layer_uses_${layer})
      continue()
    endif()
    set(may "")
    foreach(allowed IN LISTS velmora_layer_uses_${layer})
      shown_as("${allowed}" allowed)
      list(APPEND may "${allowed}")
    endforeach()
    list(JOIN may ", " may)
    if(may STREQUAL "")
      set(may "nothing of ours")
    else()
      set(may "only ${may}")
    endif()
    shown_as("${used}" used)
    list(APPEND refusals "${file} includes ${written} of ${used}, but ${layer}/ may use ${may}")
  endforeach()
endforeach()

if(refusals)
  list(JOIN refusals "\n  " text)
  message(FATAL_ERROR "The layer check failed (its rules: cmake/layers.cmake):\n  ${text}")
endif()
if(VELMORA_STAMP)
  file(TOUCH "${VELMORA_STAMP}")
endif()
