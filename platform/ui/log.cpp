/*
 * Writes each debug message and a newline to standard error under one lock, so concurrent calls
 * never mix their lines.
 */
#include "ui/log.h"

#include <cstdio>
#include <mutex>

namespace ui {

void Log::d(std::string_view Message) {
  static std::mutex lock;
  std::lock_guard<std::mutex> g(lock);
  std::fwrite(Message.data(), 1, Message.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

}  // namespace ui
