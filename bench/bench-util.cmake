# The JSON object serializer beside nlohmann with hand-written conversions.
quillon_bench(bench_util SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_util.cpp
  DEPS quillon_util quillon_units_logging nlohmann_json::nlohmann_json)
