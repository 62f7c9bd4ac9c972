# Runtime library text: number conversions, Format, date-time text, case mapping.
quillon_bench(bench_rtl_text SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_rtl_text.cpp DEPS quillon_rtl)
