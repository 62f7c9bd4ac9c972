# Cloud logging transport: encoding, checksum, facade throughput beside raw
# libzmq, ObjectToJson.
if(TARGET quillon_cloudlog AND TARGET quillon_units_logging)
  quillon_bench(bench_cloudlog
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_cloudlog.cpp
    DEPS quillon_cloudlog quillon_units_logging)
endif()
