# Threads, hand-offs to the main thread, the in-process message manager.
list(APPEND RTL_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/thread.cpp
  ${CMAKE_CURRENT_LIST_DIR}/messages.cpp
)
