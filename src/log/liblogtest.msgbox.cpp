/*
 * Keeps one process-wide message box behind a mutex: SetLogMessageBox replaces it, and
 * ShowLogMessageBox copies it under the lock and calls it outside, or writes a line to standard
 * error.
 */
#include <iostream>
#include <mutex>

#include "log/liblogtest.logger.h"

namespace k {

namespace {
struct TMessageBoxSlot {
  std::mutex lock;
  TLogMessageBox box;
};
TMessageBoxSlot& MessageBoxSlot() {
  static TMessageBoxSlot* s = new TMessageBoxSlot();
  return *s;
}
}  // namespace

void SetLogMessageBox(TLogMessageBox ABox) {
  std::lock_guard<std::mutex> g(MessageBoxSlot().lock);
  MessageBoxSlot().box = std::move(ABox);
}

void ShowLogMessageBox(const std::string& AText) {
  TLogMessageBox box;
  {
    std::lock_guard<std::mutex> g(MessageBoxSlot().lock);
    box = MessageBoxSlot().box;
  }
  if (box)
    box(AText);
  else
    std::cerr << AText << '\n';
}

}  // namespace k
