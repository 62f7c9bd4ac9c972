# ktool log send and ktool viewer (cloud logging transport).
list(APPEND KTOOL_SOURCES ${CMAKE_CURRENT_LIST_DIR}/log.cpp ${CMAKE_CURRENT_LIST_DIR}/viewer.cpp)
list(APPEND KTOOL_DEPS quillon_cloudlog nlohmann_json::nlohmann_json)
list(APPEND KTOOL_DEFS KTOOL_HAS_LOG KTOOL_HAS_VIEWER)
