# JSON pull reader and checking writer beside RapidJSON (Reader, Writer),
# nlohmann (SAX, dump) and simdjson On-Demand.
find_package(simdjson QUIET)
find_package(RapidJSON QUIET)
if(simdjson_FOUND AND RapidJSON_FOUND)
  quillon_bench(bench_json SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_json.cpp
    DEPS quillon_json nlohmann_json::nlohmann_json simdjson::simdjson)
endif()
