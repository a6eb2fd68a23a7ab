# The component's include root: a folder of the build tree linking the
# component's own folders, so that its code, the host and the tests include
# "velk/…", "os_common/…", "os_dep_windows/…" and "Source/…" without the
# repository root on their path (the simulated machine's headers are the
# tests' alone).
set(OSTREL_COMPONENT_INCLUDE_ROOT ${CMAKE_BINARY_DIR}/include/component)
file(MAKE_DIRECTORY ${OSTREL_COMPONENT_INCLUDE_ROOT})
foreach(folder velk os_common os_dep_windows Source)
  file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${folder} ${OSTREL_COMPONENT_INCLUDE_ROOT}/${folder} SYMBOLIC)
endforeach()

# Headers that most files of a target include, compiled once per target
# rather than once per file. (Without its time stamp, clang's precompiled
# header can come from ccache too.)
function(ostrel_precompile name)
  target_precompile_headers(${name} PRIVATE ${ARGN})
  target_compile_options(${name} PRIVATE "$<$<CXX_COMPILER_ID:Clang>:SHELL:-Xclang -fno-pch-timestamp>")
endfunction()

# An area is a static library made of every .cpp below its folders. New files
# join the build without editing this file (CONFIGURE_DEPENDS re-globs).
function(ostrel_area name)
  cmake_parse_arguments(A "" "" "DIRS;EXCLUDE;LINK" ${ARGN})
  set(sources "")
  foreach(dir IN LISTS A_DIRS)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/${dir}/*.cpp")
    list(APPEND sources ${found})
  endforeach()
  foreach(dir IN LISTS A_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "^${CMAKE_SOURCE_DIR}/${dir}/")
  endforeach()
  if(sources)
    add_library(${name} STATIC ${sources})
    ostrel_precompile(${name} <string> <vector> <functional> <map> <memory>)
  else()
    add_library(${name} INTERFACE)
  endif()
  get_target_property(kind ${name} TYPE)
  if(kind STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${name} INTERFACE ${OSTREL_COMPONENT_INCLUDE_ROOT})
    target_link_libraries(${name} INTERFACE ${A_LINK})
  else()
    target_include_directories(${name} PUBLIC ${OSTREL_COMPONENT_INCLUDE_ROOT})
    target_link_libraries(${name} PUBLIC ${A_LINK})
  endif()
endfunction()

# A test executable made of every .cpp in one folder (helpers included), run by ctest.
function(ostrel_tests name)
  cmake_parse_arguments(T "" "DIR" "LINK" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/${T_DIR}/*.cpp")
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  set_target_properties(${name} PROPERTIES OSTREL_TEST_SUITE ON)
  target_include_directories(${name} PRIVATE ${OSTREL_COMPONENT_INCLUDE_ROOT} ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${T_LINK} ostrel_platform_testing GTest::gtest GTest::gmock GTest::gtest_main
    Threads::Threads)
  ostrel_precompile(${name} <gtest/gtest.h> <string> <vector> <functional> <map> <memory>)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "OSTREL_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
endfunction()
