# The styled button: one style change and one window paint over N buttons.
quillon_bench(bench_kui
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_kui.cpp
  DEPS quillon_kui quillon_units)
