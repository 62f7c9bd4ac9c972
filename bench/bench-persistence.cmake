# Persistence save and load of an object list beside nlohmann (hand-written
# conversions) and Boost.JSON with Boost.Describe.
find_package(Boost 1.81 QUIET COMPONENTS json)
if(Boost_FOUND AND TARGET quillon_persistence)
  quillon_bench(bench_persistence SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_persistence.cpp
    DEPS quillon_persistence quillon_units_library nlohmann_json::nlohmann_json Boost::json)
endif()
