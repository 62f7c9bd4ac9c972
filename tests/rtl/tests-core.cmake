list(APPEND RTL_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/test_rtti.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_rtti_access.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_collection.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_jsondoc.cpp
)
