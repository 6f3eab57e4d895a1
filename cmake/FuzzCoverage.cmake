# cmake -DFUZZER=<program> -DWORK=<folder> -DDATA=<folder> -DCORPUS=<folder> -DRUNS=<n> -DFLOOR=<n>
#       -P FuzzCoverage.cmake
# One short libFuzzer run, the same every time: a fixed seed, a fixed number of inputs (not a time, so
# a slow or busy machine runs the same inputs), and fresh work and data folders so no earlier run's
# finds add to the start. Fails on a crash and when the run reaches fewer than FLOOR coverage points.
foreach(dir ${WORK} ${DATA})
  file(REMOVE_RECURSE ${dir})
  file(MAKE_DIRECTORY ${dir})
endforeach()
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env TELLARIX_FILES=${DATA}
          ${FUZZER} -seed=1 -runs=${RUNS} -rss_limit_mb=2048 -malloc_limit_mb=512 -print_final_stats=1
          ${WORK} ${CORPUS}
  RESULT_VARIABLE status
  OUTPUT_VARIABLE out
  ERROR_VARIABLE out)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${out}\n${FUZZER} failed (${status})")
endif()
string(REGEX MATCHALL "cov: [0-9]+" reached "${out}")
list(POP_BACK reached last)
string(REGEX REPLACE "cov: " "" coverage "${last}")
if(coverage STREQUAL "" OR coverage LESS FLOOR)
  message(FATAL_ERROR "${out}\n${FUZZER}: ${coverage} coverage points after ${RUNS} inputs, floor ${FLOOR}")
endif()
message(STATUS "${FUZZER}: ${coverage} coverage points after ${RUNS} inputs (floor ${FLOOR})")
