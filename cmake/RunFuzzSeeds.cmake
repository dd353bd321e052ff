# cmake -DTARGET=<libFuzzer binary> -DFOLDER=<folder> -P RunFuzzSeeds.cmake
# The seed test of a fuzz target in a build that links libFuzzer: the target
# writes its seeds into FOLDER (emptied first), then runs each of them once.
# A crash, a leak or a failed check fails the test.
file(REMOVE_RECURSE ${FOLDER})
execute_process(COMMAND ${CMAKE_COMMAND} -E env TURNOVA_FUZZ_WRITE_SEEDS=${FOLDER} ${TARGET}
  RESULT_VARIABLE written)
if(NOT written EQUAL 0)
  message(FATAL_ERROR "${TARGET} could not write its seeds (${written})")
endif()
file(GLOB seeds ${FOLDER}/seed-*)
if(NOT seeds)
  message(FATAL_ERROR "${TARGET} wrote no seeds into ${FOLDER}")
endif()
# Given files rather than a folder, libFuzzer runs each once and stops.
execute_process(COMMAND ${TARGET} ${seeds} RESULT_VARIABLE ran)
if(NOT ran EQUAL 0)
  message(FATAL_ERROR "${TARGET} failed on its seeds (${ran})")
endif()
list(LENGTH seeds count)
message(STATUS "${count} seeds ran")
