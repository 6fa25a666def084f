# GoogleTest built from its sources (Debian's by default) with the current toolchain, for
# cross builds where the host's prebuilt libraries do not fit. Provides the same GTest::
# targets as find_package.
set(VELMORA_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest's sources")
set(velmora_gtest_source ${VELMORA_GTEST_SOURCE_DIR})
if(NOT EXISTS ${velmora_gtest_source}/CMakeLists.txt)
  message(FATAL_ERROR "GoogleTest sources not found in ${velmora_gtest_source} (Debian: package "
                      "googletest; elsewhere set VELMORA_GTEST_SOURCE_DIR)")
endif()
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)

# Our warning flags are for our code; GoogleTest is built with its own.
get_directory_property(velmora_saved_options COMPILE_OPTIONS)
set_directory_properties(PROPERTIES COMPILE_OPTIONS "")
add_subdirectory(${velmora_gtest_source} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
set_directory_properties(PROPERTIES COMPILE_OPTIONS "${velmora_saved_options}")

foreach(lib gtest gtest_main gmock gmock_main)
  if(NOT TARGET GTest::${lib})
    add_library(GTest::${lib} ALIAS ${lib})
  endif()
endforeach()
