# Cloud logging transport: command and record decoders, received messages.
if(TARGET quillon_cloudlog)
  quillon_fuzzer(fuzz_cloudlog_command
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_cloudlog_command.cpp
    DEPS quillon_cloudlog
    CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/cloudlog_command)
  quillon_fuzzer(fuzz_cloudlog_recv
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_cloudlog_recv.cpp
    DEPS quillon_cloudlog
    CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/cloudlog_recv)
endif()
