# The JSON operations registry beside the plain persistence facade calls.
quillon_bench(bench_kjson
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_kjson.cpp
  DEPS quillon_kjson quillon_kui quillon_units)
