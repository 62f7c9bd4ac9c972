list(APPEND RTL_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/test_thread.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_messages.cpp
)
