// The start-up lists of the library family's units, in start-up order. Each
// list is the platform's units followed by groups of the family's own rows;
// a program starts the list that names the units it links, and links the
// library that defines that list.
#pragma once

#include "rtl/startup.h"

namespace k {

// quillon_units_logging: the log facade, the loggers and the utilities that
// read their configuration file.
rtl::TUnitList CloudLoggingRows();  // k.CloudLogging.Protocol .. liblogvar
rtl::TUnitList UtilRows();          // the database stub, libRTTI, LibK, libKJson
rtl::TUnitList LogTestRows();       // liblogtest
rtl::TUnitList DownloaderRows();    // libdl
const rtl::TUnitList& LoggingUnits();

// quillon_units_library: every unit below the UI (the JSON reader and writer
// start between liblogvar and the utilities, k.ajo between libKJson and
// liblogtest).
const rtl::TUnitList& LibraryUnits();

// quillon_units: every unit, the styled button and the test bench included.
const rtl::TUnitList& Units();

}  // namespace k
