# Tests that a component area cannot include a simulated machine's header:
# the probe, compiled with the area's include path (its own and what it links),
# must stop at the header it names, in either of the forms the header could be
# reached by (through the tests' sim/include, through the repository root).
function(ostrel_layering_checks)
  set(probe ${CMAKE_SOURCE_DIR}/cmake/layering/probe.cpp)
  foreach(area IN LISTS ARGN)
    foreach(header sim/machine.h sim/include/sim/machine.h)
      string(REPLACE "/" "." form ${header})
      add_test(NAME Layering.${area}.${form}
        COMMAND ${CMAKE_CXX_COMPILER} -std=c++20 -fsyntax-only
          "-I$<JOIN:$<TARGET_PROPERTY:${area},INCLUDE_DIRECTORIES>,;-I>"
          "-DOSTREL_LAYERING_PROBE_HEADER=\"${header}\"" ${probe}
        COMMAND_EXPAND_LISTS)
      set_tests_properties(Layering.${area}.${form} PROPERTIES
        PASS_REGULAR_EXPRESSION "${header}(: No such file or directory|' file not found)")
    endforeach()
  endforeach()
endfunction()
