# JSON pull reader (any input) and checking writer (random call sequences).
quillon_fuzzer(fuzz_json_reader
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_json_reader.cpp
  DEPS quillon_json
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/json_reader)
quillon_fuzzer(fuzz_json_writer
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_json_writer.cpp
  DEPS quillon_json nlohmann_json::nlohmann_json
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/json_writer)
