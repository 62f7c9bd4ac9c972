# JSON pull reader and checking writer.
list(APPEND JSON_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/test_json_reader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_json_writer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_json_roundtrip.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_json_corpus.cpp
)
