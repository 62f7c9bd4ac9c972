# String lists and streams.
quillon_bench(bench_rtl_lists
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_rtl_lists.cpp
  DEPS quillon_rtl)
