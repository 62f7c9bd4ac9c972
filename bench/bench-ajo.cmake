# The annotated JSON parser on documents with 10% annotation members.
quillon_bench(bench_ajo SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_ajo.cpp
  DEPS quillon_ajo quillon_units_library)
