# Writes one file a case, each with one include, into a tree, runs the layer check on it (the
# real rules) and compares the files it refuses with the table. A tree of the allowed cases
# alone must pass.
cmake_minimum_required(VERSION 3.25)

# file | include as written | refused or allowed
set(cases
    # Runs up a layer.
    "source/a.cc|\"convert/convert_database.h\"|refused"
    "jet/a.cc|\"target/range_table.h\"|refused"
    "target/a.h|\"app/window_logic.h\"|refused"
    "platform/a.cc|\"source/stream.h\"|refused"
    "source/sub/a.cc|\"../../convert/convert_database.h\"|refused"
    "tools/a/a.cc|\"app/window_logic.h\"|refused"
    "package/a.cc|\"convert/convert_database.h\"|refused"
    # Beside, not below: the engine and the source know nothing of each other.
    "source/b.cc|\"jet/ado.h\"|refused"
    "source/e.cc|<jet/ado.h>|refused"
    "jet/b.cc|\"source/stream.h\"|refused"
    # The logic reaches neither the engine nor a face nor the toolkit; a face only the logic.
    "app/a.cc|\"jet/ado.h\"|refused"
    "app/b.cc|\"app/qt/ipmain.h\"|refused"
    "app/c.cc|<QWidget>|refused"
    "app/qt/a.cc|\"convert/convert_database.h\"|refused"
    "app/win32/a.cc|\"app/qt/ipmain.h\"|refused"
    "app/win32/b.cc|<QtWidgets/QWidget>|refused"
    # Down, or within.
    "platform/b.cc|<windows.h>|allowed"
    "source/c.cc|\"platform/files.h\"|allowed"
    "source/d.cc|\"stream.h\"|allowed"
    "jet/d.cc|\"platform/files.h\"|allowed"
    "target/b.cc|\"jet/ado.h\"|allowed"
    "target/c.cc|\"source/stream.h\"|allowed"
    "convert/a.cc|\"target/range_table.h\"|allowed"
    "app/d.cc|\"convert/convert_database.h\"|allowed"
    "app/qt/b.cc|\"app/window_logic.h\"|allowed"
    "app/qt/c.cc|<QWidget>|allowed"
    "app/win32/c.cc|\"platform/files.h\"|allowed"
    "tools/a/b.cc|\"jet/ado.h\"|allowed"
    "package/b.cc|\"app/icon_picture.h\"|allowed"
    "tests/a/a.cc|\"app/qt/ipmain.h\"|allowed"
    "bench/a/a.cc|\"app/window_logic.h\"|allowed"
    "fuzz/a.cc|\"jet/ado.h\"|allowed")

# Writes the cases of the given kinds into folder; a relative include finds its header there.
function(write_tree folder kinds)
  file(REMOVE_RECURSE "${folder}")
  file(WRITE "${folder}/convert/convert_database.h" "#pragma once\n")
  foreach(case IN LISTS cases)
    string(REPLACE "|" ";" fields "${case}")
    list(GET fields 0 path)
    list(GET fields 1 include)
    list(GET fields 2 kind)
    if(kind IN_LIST kinds)
      file(WRITE "${folder}/${path}" "// ${kind}\n#include <vector>\n  #  include ${include}\n")
    endif()
  endforeach()
endfunction()

function(check folder result_out output_out)
  execute_process(COMMAND ${CMAKE_COMMAND} -DVELMORA_ROOT=${folder}
                          -P ${VELMORA_CHECK}
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  set(${result_out} "${result}" PARENT_SCOPE)
  set(${output_out} "${output}" PARENT_SCOPE)
endfunction()

write_tree("${VELMORA_WORK}/allowed" "allowed")
check("${VELMORA_WORK}/allowed" result output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the allowed includes were refused:\n${output}")
endif()

write_tree("${VELMORA_WORK}/all" "allowed;refused")
check("${VELMORA_WORK}/all" result output)
if(result EQUAL 0)
  message(FATAL_ERROR "the check passed a tree with upward includes")
endif()
set(failures "")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 path)
  list(GET fields 2 kind)
  string(FIND "${output}" "${path} includes" at)
  if(kind STREQUAL "refused" AND at EQUAL -1)
    list(APPEND failures "not refused: ${case}")
  elseif(kind STREQUAL "allowed" AND NOT at EQUAL -1)
    list(APPEND failures "refused: ${case}")
  endif()
endforeach()
if(failures)
  list(JOIN failures "\n  " text)
  message(FATAL_ERROR "${text}\nThe check said:\n${output}")
endif()
