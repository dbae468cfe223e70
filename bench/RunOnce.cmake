# Runs one benchmark once, as the test suite does (ctest label "bench"): ZEZER_BENCH_ONCE and
# the least timing time make a single pass of each run. It passes when the program ends well
# and prints its ratios, whatever their figures: the test never times a benchmark.
#   cmake -DBENCH=<program> -P RunOnce.cmake
execute_process(COMMAND "${BENCH}" --benchmark_min_time=0.000001
  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
message("${out}${err}")
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the benchmark ended with ${result}")
endif()
if("${out}${err}" MATCHES "no ratio|ERROR OCCURRED|terminate called|[Ff]ailed")
  message(FATAL_ERROR "a run of the benchmark failed: ${CMAKE_MATCH_0}")
endif()
# The ratio lines: "ours / yardstick = 1.23", "..., ratio 1.23 (target ...", "1.23x ... the raw".
if(NOT out MATCHES " = [0-9]+\\.[0-9]+|ratio [0-9]+\\.[0-9]+|[0-9]+\\.[0-9]+x ")
  message(FATAL_ERROR "the benchmark printed no ratio")
endif()
