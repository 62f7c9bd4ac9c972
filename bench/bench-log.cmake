# Logging front end: the cost of a logging call beside spdlog.
find_package(spdlog QUIET)
if(TARGET quillon_log AND TARGET quillon_units_logging AND spdlog_FOUND)
  quillon_bench(bench_log
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_log.cpp ${CMAKE_SOURCE_DIR}/tests/alloc_counter.cpp
    DEPS quillon_log quillon_units_logging spdlog::spdlog)
endif()

# Live watches: one sampling pass and the main thread's share of a reply.
if(TARGET quillon_log AND TARGET quillon_units_logging)
  quillon_bench(bench_watch
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_watch.cpp
    DEPS quillon_log quillon_units_logging)
endif()
