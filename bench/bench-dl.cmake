# The downloader and the HTTP client against a server on 127.0.0.1 in the
# same process; bench/dl_peak_memory.sh measures ktool get's peak memory.
quillon_bench(bench_dl SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_dl.cpp
  DEPS quillon_util quillon_net quillon_units_logging)
target_include_directories(bench_dl PRIVATE ${PROJECT_SOURCE_DIR}/tests)
