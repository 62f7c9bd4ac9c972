// Unit k.json.globals: the settings object that mirrors the module-wide
// switches of k.json. Each setter stores its field and the matching global;
// log also switches the loggers of the persistence, reader, writer and JSON
// operations classes.
#pragma once

#include "log/liblogtest.fwd.h"
#include "rtl/object.h"

namespace k {

class tKJGlobalSettings : public rtl::TObject {
  RTL_CLASS(tKJGlobalSettings, rtl::TObject)
  tKJGlobalSettings();
  tLogTest& wisp() const;

  bool log() const { return Flog; }
  void setlog(bool Value);
  bool logonlyExcluded() const { return FlogonlyExcluded; }
  void setlogonlyexcluded(bool Value);
  bool logEvents() const { return FlogEvents; }
  void setlogevents(bool Value);
  bool ExComps() const { return FExComps; }
  void setExComps(bool Value);

 private:
  bool FExComps = false;
  bool FlogEvents = false;
  bool FlogonlyExcluded = false;
  bool Flog = false;
};

// Unit start-up: row 18 (k.json.globals).
void kjsonGlobalsInitialization();

}  // namespace k
