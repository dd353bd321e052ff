# Helpers that give every target of the project the same settings.

set(TURNOVA_WARNINGS -Wall -Wextra)
if(TURNOVA_WERROR)
  list(APPEND TURNOVA_WARNINGS -Werror)
endif()

function(_turnova_common target)
  target_compile_options(${target} PRIVATE ${TURNOVA_WARNINGS})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/libs ${PROJECT_SOURCE_DIR})
endfunction()

# turnova_library(<name> SOURCES <files...> [DEPS <targets...>] [PRIVATE_DEPS <targets...>])
# One static library per folder of the source tree.
function(turnova_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  if(NOT ARG_SOURCES)
    # A folder holding only headers so far builds no library.
    return()
  endif()
  add_library(${name} STATIC ${ARG_SOURCES})
  _turnova_common(${name})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
endfunction()

# turnova_executable(<name> SOURCES <files...> [DEPS <targets...>])
function(turnova_executable name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  _turnova_common(${name})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
endfunction()

# turnova_test(<name> SOURCES <files...> [DEPS <targets...>])
# One GoogleTest binary per area; every test case is registered with CTest.
function(turnova_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  if(NOT ARG_SOURCES)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  _turnova_common(${name})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES ENVIRONMENT "TURNOVA_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endfunction()

# turnova_benchmark(<name> SOURCES <files...> [DEPS <targets...>])
function(turnova_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  _turnova_common(${name})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark benchmark::benchmark_main)
endfunction()
