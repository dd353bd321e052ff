# Helpers that give every target of the project the same settings.
#
# Include paths follow the link graph. A library folder is published under
# build/include/<target>/<path> (a symbolic link to the folder), where <path>
# is the folder relative to libs/ for the foundation libraries
# ("vekit/base/Logger.h") and relative to the source root for the rest
# ("core/audio/engine/AudioEngine.h"). A target sees the headers of itself and of
# what it links, directly or through its links, and nothing else: an include
# of a library that is not linked does not compile.
#
# Every target is also recorded in build/include-graph.txt (name, kind,
# folder, published path, links), which the include-graph check reads.

set(TURNOVA_WARNINGS -Wall -Wextra)
if(TURNOVA_WERROR)
  list(APPEND TURNOVA_WARNINGS -Werror)
endif()

# Unity builds: each target's sources are compiled in batches of sixteen files,
# one translation unit a batch, so that the headers they share (the standard
# library, Boost, GoogleTest) are parsed and instantiated once a batch instead
# of once a file; a full build from scratch takes about half the CPU time.
# A batch is one translation unit, so file-local names (constants and helpers
# in anonymous namespaces, "using namespace" at file scope) must not clash
# across the files of a target: share a constant that means the same thing
# through a header of its folder, name apart those that differ, and qualify
# instead of opening a namespace. A source that cannot take part (a macro or a
# third-party header that clashes) goes on the list below, by its path from
# the source root, with a comment saying why. Turn the
# batches off (-DTURNOVA_UNITY_BUILD=OFF) for a quick edit-and-compile loop.
option(TURNOVA_UNITY_BUILD "Compile each target's sources in batches of sixteen" ON)
set(CMAKE_UNITY_BUILD ${TURNOVA_UNITY_BUILD})
set(CMAKE_UNITY_BUILD_BATCH_SIZE 16)
# The display watch reads SDL's window record, whose header brings the X
# library's, with its macros (None, Bool, Status, Window).
set(TURNOVA_NO_UNITY_SOURCES platform/ui/XDisplayWatch.cpp)
# Every item type of the toolkit registers itself through a file-local
# registrar of the same name, so a source that makes one is compiled alone.
set(TURNOVA_NO_UNITY_PATTERN "UIItemRegistrar<")
if(TURNOVA_UNITY_BUILD AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # In a batch the sources are included files, so a test fixture in an
  # anonymous namespace would be taken for one in a header.
  list(APPEND TURNOVA_WARNINGS -Wno-subobject-linkage)
endif()

# Applies the unity-build exceptions above to the target name of the current folder.
function(_turnova_unity name)
  if(NOT TURNOVA_UNITY_BUILD)
    return()
  endif()
  get_target_property(sources ${name} SOURCES)
  foreach(source IN LISTS sources)
    get_filename_component(path ${source} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${path})
    set(alone OFF)
    if(rel IN_LIST TURNOVA_NO_UNITY_SOURCES)
      set(alone ON)
    elseif(path MATCHES "\\.cpp$")
      file(STRINGS ${path} registrars REGEX "${TURNOVA_NO_UNITY_PATTERN}" LIMIT_COUNT 1)
      if(registrars)
        set(alone ON)
      endif()
    endif()
    if(alone)
      set_source_files_properties(${source} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
endfunction()

# The ThreadSanitizer pass (make test-tsan) builds and runs only the test
# binaries labelled "threads" (target tsan_tests, ctest -L threads): every
# binary whose code starts a thread, runs on the audio or a worker thread or
# shares data between threads. The binaries listed here test code that runs on
# one thread only (effect processing, image decoding, the application's
# screens and their resources, whose threaded parts, the toolkit's gesture
# driver, the headless screen and the cover-art loader, have tests of their
# own in the toolkit's, platform's and library manager's binaries), so
# ThreadSanitizer has nothing to check in them; ASan and UBSan still run them.
# When in doubt, leave a binary out of this list.
set(TURNOVA_SINGLE_THREAD_TESTS test_core_effects test_vekit_graphics test_app_ui_frames test_app_ui_screens
  test_app_ui_waveform test_app_ui_panels test_app_ui_prefs test_resources)
# Binaries that run the command-line tools as other processes: their threaded
# code runs in the tools, and each tool's threaded code (the engine and its
# streamers, the library's scan, the session) is tested under
# ThreadSanitizer by its libraries' own binaries. Building every tool under
# ThreadSanitizer for them would add a tenth to that build and check nothing
# more.
set(TURNOVA_TOOL_RUN_TESTS test_tools_command_line)

set(TURNOVA_INCLUDE_ROOT ${CMAKE_BINARY_DIR}/include)
set_property(GLOBAL PROPERTY TURNOVA_GRAPH_LINES "")

# The path under which the headers of the current folder are included.
function(_turnova_include_path out)
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  string(REGEX REPLACE "^libs/" "" rel "${rel}")
  set(${out} ${rel} PARENT_SCOPE)
endfunction()

# Records a target and its own links (project targets only) for the check.
function(_turnova_record name kind)
  _turnova_include_path(rel)
  set(own "")
  foreach(dep IN LISTS ARGN)
    if(NOT dep MATCHES "::")
      list(APPEND own ${dep})
    endif()
  endforeach()
  list(JOIN own "," own_text)
  file(RELATIVE_PATH dir ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  set_property(GLOBAL APPEND PROPERTY TURNOVA_GRAPH_LINES "${name}|${kind}|${dir}|${rel}|${own_text}")
endfunction()

# Publishes the current folder's headers as the include root of name.
function(_turnova_publish name scope)
  _turnova_include_path(rel)
  set(root ${TURNOVA_INCLUDE_ROOT}/${name})
  get_filename_component(parent ${root}/${rel} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  if(NOT EXISTS ${root}/${rel})
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${root}/${rel} SYMBOLIC)
  endif()
  target_include_directories(${name} ${scope} ${root})
endfunction()

# In clang's trees the libraries, tools, benchmarks and fuzz targets compile
# the standard library's common headers from one precompiled header of their
# own (the test binaries' holds GoogleTest and is built with their options):
# parsed and instantiated under the sanitizers and libFuzzer's hooks those
# headers cost about 2 s of CPU in every batch. As with the test binaries', a
# file still includes what it uses; a gcc tree, or -DTURNOVA_CODE_PCH=OFF,
# shows what is missing. A target with options of its own that change the
# language (core_dsp's -fno-math-errno) sets DISABLE_PRECOMPILE_HEADERS.
option(TURNOVA_CODE_PCH "Compile clang's libraries and programs with a shared precompiled header" ON)
set(TURNOVA_CODE_PCH_HEADERS <algorithm> <array> <atomic> <chrono> <cmath> <cstdint> <cstdlib> <filesystem>
  <fstream> <functional> <limits> <map> <memory> <mutex> <optional> <sstream> <string> <string_view> <thread>
  <unordered_map> <vector>)

# turnova_library(<name> SOURCES <files...> [DEPS <targets...>] [PRIVATE_DEPS <targets...>])
# In AddressSanitizer builds every executable links the runtime options of
# cmake/sanitizers/AsanDefaultOptions.cpp (built once, an object library).
function(_turnova_sanitizer_options name)
  if(NOT TURNOVA_SANITIZERS MATCHES "address")
    return()
  endif()
  if(NOT TARGET turnova_asan_options)
    add_library(turnova_asan_options OBJECT ${PROJECT_SOURCE_DIR}/cmake/sanitizers/AsanDefaultOptions.cpp)
  endif()
  target_link_libraries(${name} PRIVATE turnova_asan_options)
endfunction()

# One library per folder of the source tree: static when the folder has
# sources, header-only (an interface library) when it has none. DEPS are
# linked publicly (their headers are part of this one's), PRIVATE_DEPS only
# by its own sources.
function(turnova_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  _turnova_record(${name} library ${ARG_DEPS} ${ARG_PRIVATE_DEPS})
  if(NOT ARG_SOURCES)
    add_library(${name} INTERFACE)
    _turnova_publish(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
    return()
  endif()
  add_library(${name} STATIC ${ARG_SOURCES})
  _turnova_unity(${name})
  target_compile_options(${name} PRIVATE ${TURNOVA_WARNINGS})
  _turnova_shared_pch(${name} code)
  _turnova_publish(${name} PUBLIC)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
endfunction()

# turnova_module(<name> SOURCES <files...> [DEPS <targets...>] [PRIVATE_DEPS <targets...>])
# A shared library that programs open with dlopen when they first need it,
# never link: lib<name>.so in lib/ of the build folder, where every program of
# the tree finds it through its run path (see _turnova_module_run_path). Only
# its entry point, marked with default visibility, is exported. DEPS should be
# header-only: a static library linked here would be a second copy of its
# code and state beside the program's.
set(TURNOVA_MODULE_DIR ${CMAKE_BINARY_DIR}/lib)
function(turnova_module name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  _turnova_record(${name} library ${ARG_DEPS} ${ARG_PRIVATE_DEPS})
  add_library(${name} MODULE ${ARG_SOURCES})
  _turnova_unity(${name})
  target_compile_options(${name} PRIVATE ${TURNOVA_WARNINGS})
  _turnova_publish(${name} PRIVATE)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} ${ARG_PRIVATE_DEPS})
  set_target_properties(${name} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${TURNOVA_MODULE_DIR}
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
endfunction()

# A program's run path holds the modules' folder relative to its own
# ($ORIGIN/../../lib for app/shell/turnovadj), so that it opens the modules of
# its own tree wherever the tree lies. It is written as DT_RPATH rather than
# DT_RUNPATH: glibc searches a DT_RUNPATH only for the object that calls
# dlopen, which is the sanitizer runtime's library in gcc's ThreadSanitizer
# tree; the program's DT_RPATH is searched for every caller.
function(_turnova_module_run_path name)
  get_target_property(dir ${name} RUNTIME_OUTPUT_DIRECTORY)
  if(NOT dir)
    set(dir ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  file(RELATIVE_PATH rel ${dir} ${TURNOVA_MODULE_DIR})
  set_target_properties(${name} PROPERTIES BUILD_RPATH "$ORIGIN/${rel}")
  target_link_options(${name} PRIVATE -Wl,--disable-new-dtags)
endfunction()

# turnova_executable(<name> SOURCES <files...> [DEPS <targets...>])
# The command-line tools (tools/ and tests/tools/) all land in bin/ of the
# build folder, and the target turnova_tools builds them all.
function(turnova_executable name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  _turnova_record(${name} executable ${ARG_DEPS})
  add_executable(${name} ${ARG_SOURCES})
  _turnova_unity(${name})
  target_compile_options(${name} PRIVATE ${TURNOVA_WARNINGS})
  _turnova_shared_pch(${name} code)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  _turnova_sanitizer_options(${name})
  file(RELATIVE_PATH dir ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  if(dir MATCHES "^(tests/)?tools/")
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
    set_property(GLOBAL APPEND PROPERTY TURNOVA_TOOLS ${name})
  endif()
  _turnova_module_run_path(${name})
endfunction()

# turnova_test(<name> SOURCES <files...> [DEPS <targets...>] [PER_CASE] [SHARDS <n>] [LEAK_CHECK_SHARDS <n>]
#              [THREADED_CASES <gtest filter>] [TIMEOUT <seconds>])
# One GoogleTest binary per area, registered with CTest as one entry that runs
# all its cases in one process (a process per case costs about ten times the
# CPU); a failure prints only the failed cases, by name. PER_CASE registers
# every case as an entry of its own instead, for a binary whose cases cannot
# share a process; -DTURNOVA_TEST_PER_CASE=ON does so for every binary (to
# pick single cases with ctest -R). SHARDS splits the cases over n processes
# (GoogleTest's sharding, entries <name>_shard<i>) in every build, for a
# binary whose whole set would hold one core for minutes: each entry stays
# under a minute on two loaded cores and ctest -j spreads them.
# LEAK_CHECK_SHARDS does so only in the builds where LeakSanitizer runs, for
# a binary whose whole set is too much for its exit check.
# THREADED_CASES names (as a GoogleTest filter) the cases of a binary that
# exercise threads, when they are a small part of it: under ThreadSanitizer
# its entry runs only those, elsewhere it runs them all.
# TIMEOUT is each entry's time limit, TURNOVA_TEST_TIMEOUT unless given: a
# few times what the entry takes on two loaded cores under the sanitizers,
# so that a hang fails the run within minutes and names its test. Every
# CTest entry has one (the test_time_limits check).
option(TURNOVA_TEST_PER_CASE "Register every GoogleTest case as a CTest entry of its own" OFF)

# In clang's trees every test binary compiles GoogleTest's headers and the
# standard library's common ones from one precompiled header, built once per
# tree: a third less CPU for the test batches of the sanitizer tree. GCC's
# precompiled header is refused by the binaries that link threads' flags
# (-pthread defines _REENTRANT) and saved little, so its trees parse the
# headers. The headers are those most test files include; a file still
# includes what it uses (a gcc tree, or -DTURNOVA_TEST_PCH=OFF, shows what is
# missing).
option(TURNOVA_TEST_PCH "Compile clang's test binaries with a shared precompiled header" ON)
set(TURNOVA_TEST_PCH_HEADERS <gtest/gtest.h> <gmock/gmock.h> <algorithm> <atomic> <chrono> <cmath> <cstdint>
  <cstdlib> <filesystem> <fstream> <functional> <limits> <map> <memory> <string> <thread> <vector>)

# Compile options that a test binary adds to the project's: the PCH's target
# takes them too, since a precompiled header only serves compiles with its own
# options.
function(_turnova_test_options name)
  target_compile_options(${name} PRIVATE ${TURNOVA_WARNINGS})
  if(TURNOVA_FUZZ)
    # The test sources of the fuzz tree (the sanitizer tree of make test) are
    # compiled without optimisation and without libFuzzer's coverage hooks,
    # which only the libraries that the fuzz targets link need: a test binary
    # spends its time in the libraries, and its own batches of test cases
    # compiled at -O1 with the hooks took about half of that build's CPU.
    target_compile_options(${name} PRIVATE -O0 -fno-sanitize=fuzzer-no-link)
  endif()
endfunction()

# Compiles <name> with the shared precompiled header of its kind, "code" or
# "test" (see TURNOVA_CODE_PCH and TURNOVA_TEST_PCH), made on first use with
# the options of the targets that use it.
function(_turnova_shared_pch name kind)
  string(TOUPPER ${kind} upper)
  if(NOT TURNOVA_${upper}_PCH OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    return()
  endif()
  set(pch turnova_${kind}_pch)
  if(NOT TARGET ${pch})
    if(kind STREQUAL "test")
      add_library(${pch} STATIC ${PROJECT_SOURCE_DIR}/cmake/pch/TestHeaders.cpp)
      _turnova_test_options(${pch})
      target_link_libraries(${pch} PRIVATE GTest::gtest GTest::gmock Threads::Threads)
    else()
      add_library(${pch} STATIC ${PROJECT_SOURCE_DIR}/cmake/pch/CodeHeaders.cpp)
      target_compile_options(${pch} PRIVATE ${TURNOVA_WARNINGS})
    endif()
    # Without its time stamp the header's compile output is the same every
    # time, so the compiler cache can keep the objects that use it.
    target_compile_options(${pch} PRIVATE -Xclang -fno-pch-timestamp)
    target_precompile_headers(${pch} PRIVATE ${TURNOVA_${upper}_PCH_HEADERS})
  endif()
  target_precompile_headers(${name} REUSE_FROM ${pch})
endfunction()

set(TURNOVA_TEST_TIMEOUT 300)

function(turnova_test name)
  cmake_parse_arguments(ARG "PER_CASE" "SHARDS;LEAK_CHECK_SHARDS;THREADED_CASES;TIMEOUT" "SOURCES;DEPS" ${ARGN})
  if(NOT ARG_SOURCES)
    return()
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT ${TURNOVA_TEST_TIMEOUT})
  endif()
  _turnova_record(${name} test ${ARG_DEPS})
  add_executable(${name} ${ARG_SOURCES})
  _turnova_unity(${name})
  _turnova_test_options(${name})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  _turnova_sanitizer_options(${name})
  _turnova_shared_pch(${name} test)
  _turnova_module_run_path(${name})
  set(labels "")
  set(args --gtest_brief=1)
  if(ARG_THREADED_CASES AND TURNOVA_SANITIZERS MATCHES "thread")
    list(APPEND args --gtest_filter=${ARG_THREADED_CASES})
  endif()
  if(NOT name IN_LIST TURNOVA_SINGLE_THREAD_TESTS AND NOT name IN_LIST TURNOVA_TOOL_RUN_TESTS)
    set(labels threads)
    if(NOT TARGET tsan_tests)
      add_custom_target(tsan_tests)
    endif()
    add_dependencies(tsan_tests ${name})
  endif()
  set(label_property "")
  if(labels)
    set(label_property LABELS ${labels})
  endif()
  if(ARG_PER_CASE OR TURNOVA_TEST_PER_CASE)
    gtest_discover_tests(${name}
      DISCOVERY_MODE PRE_TEST
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
      # An empty LABELS value would drop out of the list and pair the rest wrongly.
      PROPERTIES ENVIRONMENT "TURNOVA_SOURCE_DIR=${PROJECT_SOURCE_DIR}" TIMEOUT ${ARG_TIMEOUT} ${label_property})
    return()
  endif()
  set(shards ${ARG_SHARDS})
  if(NOT shards AND ARG_LEAK_CHECK_SHARDS AND TURNOVA_SANITIZERS MATCHES "address")
    set(shards ${ARG_LEAK_CHECK_SHARDS})
  endif()
  if(shards)
    math(EXPR last "${shards} - 1")
    foreach(shard RANGE ${last})
      add_test(NAME ${name}_shard${shard} COMMAND ${name} ${args} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
      set_tests_properties(${name}_shard${shard} PROPERTIES
        ENVIRONMENT "TURNOVA_SOURCE_DIR=${PROJECT_SOURCE_DIR};GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${shard}"
        LABELS "${labels}" TIMEOUT ${ARG_TIMEOUT})
    endforeach()
  else()
    add_test(NAME ${name} COMMAND ${name} ${args} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "TURNOVA_SOURCE_DIR=${PROJECT_SOURCE_DIR}" LABELS "${labels}"
      TIMEOUT ${ARG_TIMEOUT})
  endif()
endfunction()

# turnova_benchmark(<name> SOURCES <files...> [DEPS <targets...>])
function(turnova_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  _turnova_record(${name} benchmark ${ARG_DEPS})
  add_executable(${name} ${ARG_SOURCES})
  _turnova_unity(${name})
  target_compile_options(${name} PRIVATE ${TURNOVA_WARNINGS})
  _turnova_shared_pch(${name} code)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark benchmark::benchmark_main)
  _turnova_sanitizer_options(${name})
  _turnova_module_run_path(${name})
  # Every benchmark, built (not run) by make bench-build and CI.
  if(NOT TARGET benchmarks)
    add_custom_target(benchmarks)
  endif()
  add_dependencies(benchmarks ${name})
endfunction()

# A fuzz target's seeds run once each: seconds.
set(TURNOVA_FUZZ_SEEDS_TIMEOUT 120)

# turnova_fuzz_target(<name> SOURCES <files...> [DEPS <targets...>])
# One libFuzzer target (fuzz_<name>) per folder of fuzz/; scripts/fuzz hands
# the fuzzer a dictionary named <name>.dict beside it and the libFuzzer flags
# of <name>.options (one line, say "-max_len=65536"). Its sources define
# LLVMFuzzerTestOneInput and turnova_fuzz::seeds(). In a fuzz build
# (TURNOVA_FUZZ) it links libFuzzer and is listed for scripts/fuzz; in a test
# build without fuzzing it links a replay main. Either way, in a test build
# its seeds run as the test fuzz_<name>_seeds.
function(turnova_fuzz_target name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  set(target fuzz_${name})
  _turnova_record(${target} fuzz fuzz_support ${ARG_DEPS})
  set(driver ${PROJECT_SOURCE_DIR}/fuzz/driver)
  if(TURNOVA_FUZZ)
    add_executable(${target} ${ARG_SOURCES} ${driver}/SeedWriter.cpp)
    target_link_options(${target} PRIVATE -fsanitize=fuzzer)
    set_property(GLOBAL APPEND PROPERTY TURNOVA_FUZZ_LINES
      "${name}|${CMAKE_CURRENT_BINARY_DIR}/${target}|${CMAKE_CURRENT_SOURCE_DIR}")
    if(NOT TARGET fuzz_targets)
      add_custom_target(fuzz_targets)
    endif()
    add_dependencies(fuzz_targets ${target})
    if(TURNOVA_BUILD_TESTS)
      # The fuzzer writes its seeds, then runs each of them once.
      add_test(NAME ${target}_seeds
        COMMAND ${CMAKE_COMMAND} -DTARGET=$<TARGET_FILE:${target}> -DFOLDER=${CMAKE_CURRENT_BINARY_DIR}/seeds
        -P ${PROJECT_SOURCE_DIR}/cmake/RunFuzzSeeds.cmake)
      set_tests_properties(${target}_seeds PROPERTIES TIMEOUT ${TURNOVA_FUZZ_SEEDS_TIMEOUT})
    endif()
  else()
    add_executable(${target} ${ARG_SOURCES} ${driver}/ReplayMain.cpp)
    add_test(NAME ${target}_seeds COMMAND ${target})
    set_tests_properties(${target}_seeds PROPERTIES TIMEOUT ${TURNOVA_FUZZ_SEEDS_TIMEOUT})
  endif()
  target_compile_options(${target} PRIVATE ${TURNOVA_WARNINGS})
  _turnova_shared_pch(${target} code)
  target_link_libraries(${target} PRIVATE fuzz_support ${ARG_DEPS})
  _turnova_module_run_path(${target})
endfunction()

# Writes the fuzz targets (name|binary|source folder), one per line, for scripts/fuzz.
function(turnova_write_fuzz_targets path)
  get_property(lines GLOBAL PROPERTY TURNOVA_FUZZ_LINES)
  list(JOIN lines "\n" text)
  file(WRITE ${path} "${text}\n")
endfunction()

# Writes the recorded targets, one per line, for the include-graph check.
function(turnova_write_include_graph path)
  get_property(lines GLOBAL PROPERTY TURNOVA_GRAPH_LINES)
  list(JOIN lines "\n" text)
  file(WRITE ${path} "${text}\n")
endfunction()
