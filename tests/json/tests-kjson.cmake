# Path chopping and the JSON operations.
list(APPEND JSON_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/test_strutils.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_kjson.cpp
)
