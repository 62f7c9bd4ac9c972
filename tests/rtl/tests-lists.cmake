# String lists, streams, files and paths.
list(APPEND RTL_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/test_stringlist.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_stream.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_files.cpp
)
