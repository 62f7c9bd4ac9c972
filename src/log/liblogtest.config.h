// Unit liblogtest: the logging configuration in memory, one switch per owner
// class (tLogClassCFG) and the general settings (tLogCFG, the global oLog).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "log/liblogtest.fwd.h"
#include "rtl/containers.h"
#include "rtl/event.h"

namespace k {

class tLogClassCFG : public rtl::TObject {
  RTL_CLASS(tLogClassCFG, rtl::TObject)
  tLogClassCFG() = default;

  bool enable() const { return Fenable; }
  void setenable(bool Value) { Fenable = Value; }
  const std::string& OwnerClass() const { return fOwnerClass; }
  void SetOwnerClass(const std::string& Value) { fOwnerClass = Value; }
  std::string GetOwnerClassLC() const;
  bool AutoCreated() const { return FAutoCreated; }
  void SetAutoCreated(bool Value) { FAutoCreated = Value; }

 private:
  bool Fenable = true;
  std::string fOwnerClass;
  bool FAutoCreated = true;
};

class tLogCFG : public rtl::TObject {
  RTL_CLASS(tLogCFG, rtl::TObject)
  // Creates the folder "wisp" next to the executable.
  tLogCFG();
  // Frees its entries; the process-wide oLog is never destroyed.
  ~tLogCFG() override;

  // The entry of aClass (exact name), created switched on when missing.
  tLogClassCFG* GetClass(const std::string& aClass);
  tLogClassCFG* AddClass(const std::string& aClass) { return GetClass(aClass); }

  // The file "wisp.json". Reading and writing the object's JSON belong to the
  // serializer, which sits above this unit and installs FileReader and
  // FileWriter; without them Load finds nothing to read and Save writes nothing.
  using TFileReader = void (*)(tLogCFG& cfg, const std::string& fn);  // raises on failure
  using TFileWriter = bool (*)(tLogCFG& cfg, const std::string& fn);
  static inline TFileReader FileReader = nullptr;
  static inline TFileWriter FileWriter = nullptr;
  bool Load();
  bool Save();

  const std::string& folder() const { return Ffolder; }
  const std::string& fn() const { return Ffn; }
  // Another configuration file than "wisp/wisp.json" beside the program
  // (tools that edit a program's file, tests).
  void SetFn(const std::string& v) { Ffn = v; }
  const std::string& server() const { return Fserver; }
  void Setserver(const std::string& v) { Fserver = v; }
  const std::string& profile() const { return Fprofile; }
  void Setprofile(const std::string& v) { Fprofile = v; }
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool v) { FEnabled = v; }
  bool WatchesEnabled() const { return FWatchesEnabled; }
  void SetWatchesEnabled(bool v) { FWatchesEnabled = v; }
  int32_t port() const { return Fport; }
  void Setport(int32_t v) { Fport = v; }
  rtl::TObjectList<tLogClassCFG>* classes() const { return Fclasses.get(); }
  bool loaded() const { return Floaded; }
  rtl::TDictionary<std::string, tLogClassCFG*>& dic() { return *Fdic; }

 private:
  // Takes every entry that the list or the dictionary holds and that it does
  // not own yet (entries the file reader made).
  void Adopt();

  std::string Fserver;
  std::string Fprofile;
  std::unique_ptr<rtl::TObjectList<tLogClassCFG>> Fclasses;
  bool FEnabled = false;
  int32_t Fport = 0;
  std::string Ffolder;
  std::string Ffn;
  bool FWatchesEnabled = false;
  bool Floaded = false;
  rtl::TNotifyEvent FonAfterSend;
  std::unique_ptr<rtl::TDictionary<std::string, tLogClassCFG*>> Fdic;
  // Every entry lives as long as the configuration: loggers keep theirs.
  std::unordered_map<const tLogClassCFG*, std::unique_ptr<tLogClassCFG>> fEntries;
};

}  // namespace k
