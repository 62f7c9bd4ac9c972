# The persistence reader on any bytes, into a fixture graph of every kind.
if(TARGET quillon_persistence)
  quillon_fuzzer(fuzz_persistence_reader
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_persistence_reader.cpp
            ${PROJECT_SOURCE_DIR}/tests/persistence/persistence_fixtures.cpp
    DEPS quillon_persistence quillon_ui quillon_pack
    CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/persistence_reader)
  target_include_directories(fuzz_persistence_reader PRIVATE ${PROJECT_SOURCE_DIR}/tests/persistence)
endif()
