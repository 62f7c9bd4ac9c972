# JSON pull reader and checking writer beside nlohmann (SAX, dump) and simdjson On-Demand.
find_package(simdjson QUIET)
if(simdjson_FOUND)
  quillon_bench(bench_json SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_json.cpp
    DEPS quillon_json nlohmann_json::nlohmann_json simdjson::simdjson)
endif()
