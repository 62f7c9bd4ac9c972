# ktool json check, fmt and paths (JSON reader and writer).
list(APPEND KTOOL_SOURCES ${CMAKE_CURRENT_LIST_DIR}/json.cpp)
list(APPEND KTOOL_DEPS quillon_json)
list(APPEND KTOOL_DEFS KTOOL_HAS_JSON)
