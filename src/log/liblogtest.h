// Unit liblogtest: the per-class logger tLogTest, its registry (lol, wisp,
// wispCFG), the logging configuration in memory (tLogCFG, tLogClassCFG) and
// the message box of RunClient.
//
// The unit is split by concept: liblogtest.fwd.h (names and ClassLogger, for
// headers), liblogtest.logger.h (the logger, its registry and message box, for
// sources that log), liblogtest.config.h (the configuration). This header adds
// the log facade that the logger sends through.
#pragma once

#include "cloudlog/k.CloudLogging.h"
#include "log/liblogtest.config.h"
#include "log/liblogtest.fwd.h"
#include "log/liblogtest.logger.h"
#include "log/liblogtest.watch.h"
#include "log/liblogvar.h"
