// Unit liblogtest: the per-class logger tLogTest, its registry (lol, wisp,
// wispCFG), the logging configuration in memory (tLogCFG, tLogClassCFG) and
// the message box of RunClient.
//
// The unit is split by concept: liblogtest.fwd.h (names and ClassLogger, for
// headers), liblogtest.logger.h (the logger and its registry, for sources that
// log), liblogtest.config.h (the configuration). This header adds the message
// box and the log facade that the logger sends through.
#pragma once

#include <functional>
#include <string>

#include "cloudlog/k.CloudLogging.h"
#include "log/liblogtest.config.h"
#include "log/liblogtest.fwd.h"
#include "log/liblogtest.logger.h"
#include "log/liblogvar.h"

namespace k {

// The message box of RunClient. A program with a UI installs one; the
// default writes the text as a line on standard error.
using TLogMessageBox = std::function<void(const std::string& AText)>;
void SetLogMessageBox(TLogMessageBox ABox);
void ShowLogMessageBox(const std::string& AText);

}  // namespace k
