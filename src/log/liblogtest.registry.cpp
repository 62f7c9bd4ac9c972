#include <mutex>

#include "log/liblogtest.config.h"
#include "log/liblogtest.logger.h"
#include "log/liblogtest.watch.h"

namespace k {

using namespace rtl;

namespace {
// Classes may ask for their loggers first on any thread (a reader made on a
// worker); a lookup that finds nothing inserts, so lookups are serialised.
// Class loggers are found once per class (ClassLogger), so this is rarely taken.
std::recursive_mutex& RegistryLock() {
  static std::recursive_mutex* m = new std::recursive_mutex();
  return *m;
}
}  // namespace

void createLogList() {
  std::lock_guard<std::recursive_mutex> g(RegistryLock());
  if (lol) return;
  lol = new TObjectDictionary<std::string, tLogTest>();
  oLog = new tLogCFG();
  oLog->Load();
}

void createwisp() {
  std::lock_guard<std::recursive_mutex> g(RegistryLock());
  createLogList();
  createwm();
  if (!wisp) wisp = new tLogTest(true);
  flog = wisp;
}

tLogTest& wispCFG(const std::string& aclass) {
  std::lock_guard<std::recursive_mutex> g(RegistryLock());
  createLogList();
  tLogTest* l = nullptr;
  if (lol->TryGetValue(aclass, l)) return *l;
  l = new tLogTest(false);
  lol->Add(aclass, l);
  l->setownerclass(aclass);
  return *l;
}

// Ties the logger to its class's entry, made on demand in the configuration.
void tLogTest::setownerclass(const std::string& Value) {
  fOwnerClass = Value;
  if (!Value.empty()) {
    std::lock_guard<std::recursive_mutex> g(RegistryLock());
    createLogList();
    setmyCFG(oLog->GetClass(Value));
  } else {
    setmyCFG(nullptr);
  }
}

tLogTest& tACH::wisp(const TObject* obj) { return wispCFG(obj->ClassName()); }

void liblogtestInitialization() {
  WispGlobalMsgCount = 0;
  if (!logInfo && LogTestHooks.CreateInfo) logInfo = LogTestHooks.CreateInfo();
  createLogList();
  createwisp();
}

}  // namespace k
