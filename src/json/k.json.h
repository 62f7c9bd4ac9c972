// Unit k.json: a JSON face for every object. An operations object (tKJOps)
// turns an object's published properties into JSON through the persistence
// facade, filtered by a mode and a list of property paths, and loads such text
// back; it keeps one record (tKJItem) per object it handled. The registry
// kJson hands out one operations object per object.
//
//   std::string j = k::kj(style);        // the style's JSON text
//   k::kjtoObject(j, otherStyle);         // loaded into another one
//
// Everything runs on one thread at a time: the registry, the items, the
// facade's class-level variables and the globals are shared without locks.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "json/k.json.types.h"
#include "log/liblogtest.fwd.h"
#include "rtl/object.h"
#include "rtl/stringlist.h"

namespace k {

class tKJGlobalSettings;
class TKjSON;

// Globals of the unit.
inline TKjSON* kJson = nullptr;
inline tKJGlobalSettings* kjGlobals = nullptr;
// The settings object of k.json.globals, replaced in kjGlobals by k.json's
// own at start-up; it stays allocated.
extern tKJGlobalSettings* kjFirstGlobals;
// Collect the persistence log lines and send them to the class logger.
inline bool kJsonLog = true;
// The persistence layer logs only skipped properties.
inline bool kJsonLogOnlyExcluded = false;
// The persistence layer logs skipped event properties.
inline bool kJsonLogEvents = false;
// Properties holding components are written as the component's name.
inline bool kJsonExComps = true;
// Delimiter of property paths.
inline char dot = '.';

class tKJOps : public rtl::TObject {
  RTL_CLASS(tKJOps, rtl::TObject)
  explicit tKJOps(rtl::TObject* aObject = nullptr);
  explicit tKJOps(rtl::TClass aClass);
  ~tKJOps() override;
  tLogTest& wisp() const;

  // --- path list ---
  // s with the prefix "root." unless it starts with it (without case).
  static std::string checkProp(std::string s);
  // False when the path was there already (in any letter case).
  bool ap(const std::string& aPropName);
  // A prefix entry: every path under aPropName (include mode).
  void apo(const std::string& aPropName);
  // Every property of the object's class that is not an event; the number added.
  int32_t apd();
  // slp, in include mode with every ancestor path, without "root".
  rtl::TStringList* checklist();
  void MakeArray();
  void reset();
  void clear();

  // --- operations ---
  // The object's item with its JSON text; none when there is no object.
  // Errors of the save propagate.
  tKJItem* json(rtl::TObject* aaObject, std::string aname);
  // j on success; an empty text (the error logged) otherwise.
  std::string LoadFromJson(rtl::TObject* aaObject, const std::string& j);
  tKJItem* AddItem(const std::string& aJson, rtl::TObject* aObject, const std::string& aname);
  tKJItem* GetItem(rtl::TObject* aObject);
  virtual void AfterAdd(tKJItem* item);

  // --- through the saver (nothing without one) ---
  std::string LoadObject(rtl::TObject* aaObject, const std::string& afn, const std::string& aname);
  void LoadMeta(const std::string& afn);
  void SaveAll(const std::string& afn);
  void SaveObject(rtl::TObject* aaObject, const std::string& afn, const std::string& aname);
  tkjSaver* GetSaver() const { return fSaver; }

  void LogBefore(const std::string& ainfo);
  void LogAfter(const std::string& ainfo);
  void getModes() {}

  // --- state ---
  tKJMode mode() const { return Fmode; }
  void Setmode(tKJMode v) { Fmode = v; }
  const std::vector<std::string>& props() const { return Fprops; }
  rtl::TObject* aObject() const { return FaObject; }
  void SetaObject(rtl::TObject* v) { FaObject = v; }
  const std::vector<tKJItem*>& Items() const { return FItems; }
  rtl::TClass aClass() const { return FaClass; }
  rtl::TStringList* PropList() const { return FPropList.get(); }
  rtl::TStringList* Slp() const { return slp.get(); }
  const std::string& LastJson() const { return fJson; }
  // Drops an object that is going away from the items (its records stay,
  // without their object).
  void ForgetObject(const rtl::TObject* aObject);

  tKJMode Fmode = kjEx;
  std::vector<std::string> Fprops;
  rtl::TObject* FaObject = nullptr;
  tkjSaver* fSaver = nullptr;
  bool FKeepList = true;
  bool FUseMeta = true;

 private:
  std::vector<tKJItem*> FItems;  // not owning
  // Every item this object made; they live as long as it does.
  std::vector<std::unique_ptr<tKJItem>> fMade;
  rtl::TClass FaClass = nullptr;
  std::unique_ptr<rtl::TStringList> FPropList;
  std::unique_ptr<rtl::TStringList> slp;
  std::unique_ptr<rtl::TStringList> slpFinal;
  std::string fJson;
};

class TKjSON : public rtl::TObject {
  RTL_CLASS(TKjSON, rtl::TObject)
  TKjSON();
  ~TKjSON() override;
  tLogTest& wisp() const;

  // The operations object registered for aobject, made on first use.
  tKJOps* GetOps(rtl::TObject* aobject);
  // The operations object registered for the class (for no object).
  tKJOps* GetOps(rtl::TClass aClass);
  // A new, unregistered operations object for no object; the caller owns it.
  std::unique_ptr<tKJOps> GetOps();

  // An object that is going away leaves the registry, so that a later object
  // at the same address starts afresh and no record points at it.
  void Forget(const rtl::TObject* aobject);

  size_t OpsObjectCount() const { return FOpsObjects.size(); }
  size_t OpsClassCount() const { return fOpsClasses.size(); }

 private:
  std::map<rtl::TClass, std::unique_ptr<tKJOps>> fOpsClasses;
  std::map<const rtl::TObject*, std::unique_ptr<tKJOps>> FOpsObjects;
  // Told when a registered component is freed.
  std::unique_ptr<rtl::TComponent> fWatcher;
};

// The JSON text of aobject's published properties; empty for no object.
std::string kj(rtl::TObject* aobject);
// Loads j into aobject; false only when an error escapes the load (the load
// itself reports its failures through its log and an empty result).
bool kjtoObject(const std::string& j, rtl::TObject* aobject);

// Unit start-up: row 19 (k.json).
void kjsonInitialization();

}  // namespace k
