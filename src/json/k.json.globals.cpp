/*
 * Keeps a settings object whose fields mirror k.json's module-wide switches and publishes them as
 * named properties. Each setter writes its field and the matching global. setlog also enables or
 * disables the configuration of six named loggers and reports the change. The constructor copies
 * the globals in, and start-up registers the class, makes the global instance and then switches
 * logging off.
 */
#include "json/k.json.globals.h"

#include "json/k.json.h"
#include "log/liblogtest.logger.h"
#include "rtl/rttibuilder.h"

namespace k {

using namespace rtl;

RTL_REGISTER(tKJGlobalSettings, "k.json.globals") {
  b.property("log", &tKJGlobalSettings::log, &tKJGlobalSettings::setlog)
      .property("logonlyExcluded", &tKJGlobalSettings::logonlyExcluded,
                &tKJGlobalSettings::setlogonlyexcluded)
      .property("logEvents", &tKJGlobalSettings::logEvents, &tKJGlobalSettings::setlogevents)
      .property("ExComps", &tKJGlobalSettings::ExComps, &tKJGlobalSettings::setExComps);
}

tKJGlobalSettings::tKJGlobalSettings() {
  // Only this value goes through its setter, so the six loggers follow kJsonLog from construction
  // on.
  setlog(kJsonLog);
  FlogEvents = kJsonLogEvents;
  FlogonlyExcluded = kJsonLogOnlyExcluded;
  FExComps = kJsonExComps;
}

tLogTest& tKJGlobalSettings::wisp() const { return ClassLogger(this); }

void tKJGlobalSettings::setlog(bool Value) {
  Flog = Value;
  kJsonLog = Value;
  for (const char* name :
       {"KPersistence", "KJSONWriter", "KWriter", "KReader", "KJSONReader", "tKJOps"}) {
    tLogTest& l = wispCFG(name);
    // A logger that has no configuration is skipped, not enabled.
    if (l.MyCFG()) l.MyCFG()->setenable(Value);
  }
  wisp().Send("GlobalSEttings.setlog", Value, kNormal);
}

void tKJGlobalSettings::setlogonlyexcluded(bool Value) {
  FlogonlyExcluded = Value;
  kJsonLogOnlyExcluded = Value;
}

void tKJGlobalSettings::setlogevents(bool Value) {
  FlogEvents = Value;
  kJsonLogEvents = Value;
}

void tKJGlobalSettings::setExComps(bool Value) {
  FExComps = Value;
  kJsonExComps = Value;
}

void kjsonGlobalsInitialization() {
  RegisterClass<tKJGlobalSettings>();
  kjGlobals = new tKJGlobalSettings();
  // The constructor copied kJsonLog, and this call then sets the global and all six loggers to
  // off, so logging starts disabled whatever kJsonLog held before.
  kjGlobals->setlog(false);
}

}  // namespace k
