// Unit liblogtest, live watches: the attribute TW that marks a watched
// property, the message statistics TMsgWatch and the sampling thread TWatch
// (the global wm, made by createwisp and started only when Enabled is set).
//
//   RTL_REGISTER(TFoo, "unit") { b.property("Size", &TFoo::FSize).attribute<k::TW>(); }
//   k::wm->AddObject(foo);            // and RemoveObject(foo) before foo is freed
//   k::wm->setenabled(true);          // sampling every interval milliseconds
//
// One lock guards the shared lists (objects, classes, allvalues, counts, ex).
// A pass copies what it walks under the lock, reads the properties outside it
// and publishes each object's texts under it again. RemoveObject and clear
// wait until the pass no longer reads the object they take away, so an object
// may be freed as soon as they return.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "log/liblogtest.fwd.h"
#include "rtl/containers.h"
#include "rtl/datetime.h"
#include "rtl/event.h"
#include "rtl/rtti.h"
#include "rtl/stringlist.h"
#include "rtl/thread.h"

namespace k {

// Marks a property as watched; attributes derived from it mark too.
class TW : public rtl::TCustomAttribute {
  RTL_CLASS(TW, rtl::TCustomAttribute)
};

// Message traffic of all loggers. Loggers on any thread count, the sampling
// thread reads: the fields are atomics.
class TMsgWatch : public rtl::TObject {
  RTL_CLASS(TMsgWatch, rtl::TObject)
  TMsgWatch() = default;

  // First and last message time, one more message.
  void msg();

  rtl::TDateTime connected() const { return rtl::TDateTime(Fconnected.load()); }
  void Setconnected(rtl::TDateTime v) { Fconnected.store(static_cast<double>(v)); }
  rtl::TDateTime FirstMsg() const { return rtl::TDateTime(FFirstMsg.load()); }
  void SetFirstMsg(rtl::TDateTime v) { FFirstMsg.store(static_cast<double>(v)); }
  rtl::TDateTime LastMsg() const { return rtl::TDateTime(FLastMsg.load()); }
  void SetLastMsg(rtl::TDateTime v) { FLastMsg.store(static_cast<double>(v)); }
  int64_t count() const { return fcount.load(); }
  void Setcount(int64_t v) { fcount.store(v); }

 private:
  std::atomic<double> Fconnected{0};
  std::atomic<double> FFirstMsg{0};
  std::atomic<double> FLastMsg{0};
  std::atomic<int64_t> fcount{0};
  std::atomic<bool> donefirst{false};
};

class TWatch : public rtl::TThread {
  RTL_CLASS(TWatch, rtl::TThread)
  TWatch();
  ~TWatch() override;

  // Starts the thread the first time it is set; a finished loop never runs again.
  void setenabled(bool Value);
  bool Enabled() const { return FEnabled.load(); }
  void setinverval(int32_t Value);
  int32_t interval() const { return finterval.load(); }
  bool kill() const { return Fkill.load(); }
  // Also wakes a sleeping loop, so that it ends at once.
  void Setkill(bool Value);
  bool working() const { return fworking.load(); }

  void AddObject(rtl::TObject* aobject);
  void AddClass(rtl::TObject* aobject);
  bool RemoveObject(rtl::TObject* aobject);
  // Waits up to 3 s for a running pass, then empties objects and allvalues.
  void clear(bool adisable);
  bool SetVal(rtl::TObject* aobject, const std::string& aprop, const rtl::TValue& aval);
  bool ResetVal(rtl::TObject* aobject, const std::string& aprop);
  std::string GetObjName(rtl::TObject* aobject);
  static std::string Valstr(const rtl::TValue& v, const std::string& typename_);

  // Objects that only the main thread may touch (UI objects, which it edits
  // meanwhile) are read there: the loop hands each pass to the main thread
  // and waits for it, bounded like any hand-off.
  void SetSampleOnMainThread(bool Value) { FMainThreadPass.store(Value); }
  bool SampleOnMainThread() const { return FMainThreadPass.load(); }
  // Runs one sampling pass now, on the calling thread (the loop's body).
  void Pass();
  // Ends the loop and waits for it (at process exit): no pass is left
  // running against objects that are being freed.
  void Stop();

  // Copies taken under the lock, for readers on any thread.
  std::vector<std::pair<std::string, std::string>> AllValuesSnapshot() const;
  std::vector<std::string> ObjectValues(rtl::TObject* aobject) const;
  int ObjectCount() const;
  std::vector<std::string> ClassProps(const std::string& aclass) const;
  int32_t CountOf(const std::string& aclassLC) const;
  std::vector<std::string> Excluded() const;
  void AddExcluded(const std::string& aclass);

  rtl::TDateTime LastUpdate() const { return rtl::TDateTime(flastupdate.load()); }
  int32_t nilcount() const { return fnilcount.load(); }
  rtl::TNotifyEvent onUpdate() const;
  void SetonUpdate(const rtl::TNotifyEvent& v);
  TMsgWatch* msgwatch() const { return fmsgwatch; }
  void Setmsgwatch(TMsgWatch* v) { fmsgwatch = v; }
  bool EnableTV() const { return fEnableTV; }
  bool CatTV() const { return fCatTV; }
  rtl::TObject* tv() const { return ftv; }

  // The lists themselves, for the published properties; read them only
  // while no pass runs (or through the snapshots above).
  rtl::TDictionary<rtl::TObject*, rtl::TStringList*>* objects() const { return Fobjects.get(); }
  rtl::TObjectDictionary<std::string, rtl::TStringList>* classes() const { return Fclasses.get(); }
  rtl::TStringList* allvalues() const { return fallvalues.get(); }
  rtl::TDictionary<std::string, int32_t>* counts() const { return fcounts.get(); }
  rtl::TStringList* ex() const { return Fex.get(); }

 protected:
  void Execute() override;

 private:
  // What a pass needs of a watched class, found once by AddClass.
  struct TClassWatch {
    std::vector<std::string> props;
    std::vector<rtl::TRttiProperty> handles;
    std::vector<std::string> types;  // lower-case qualified type names
    rtl::TRttiProperty nameProp;
  };
  // An object's last values, and where its entries stand in allvalues
  // (entries only go away all at once, by clear).
  struct TObjectWatch {
    std::unique_ptr<rtl::TStringList> list;
    std::string name;
    std::vector<int> allIdx;
  };
  std::string ObjName(rtl::TObject* aobject, const TClassWatch* cw);
  void PublishLocked(rtl::TObject* o, const std::string& name, const TClassWatch& cw,
                     const std::vector<std::string>& texts);
  void WaitNotSampling(std::unique_lock<std::mutex>& l, rtl::TObject* o);
  void SleepInterval();

  mutable std::mutex FLock;
  std::condition_variable FSampled;  // FSampling changed, or kill
  rtl::TObject* FSampling = nullptr;
  std::thread::id FSamplingOn;  // the thread that reads FSampling
  // Owns the value lists (the dictionary holds them by pointer).
  std::unordered_map<rtl::TObject*, TObjectWatch> FLists;
  // Class information lives as long as the process: never shrinks.
  std::unordered_map<rtl::TClass, std::unique_ptr<TClassWatch>> FClassWatch;
  std::unique_ptr<rtl::TDictionary<rtl::TObject*, rtl::TStringList*>> Fobjects;
  std::unique_ptr<rtl::TObjectDictionary<std::string, rtl::TStringList>> Fclasses;
  std::atomic<bool> FEnabled{false};
  std::atomic<int32_t> finterval{4000};
  std::unique_ptr<rtl::TStringList> fallvalues;
  // Lower-case entry name of allvalues to its index.
  std::unordered_map<std::string, int> FAllIndex;
  std::atomic<double> flastupdate{0};
  std::unique_ptr<rtl::TDictionary<std::string, int32_t>> fcounts;
  std::atomic<int32_t> fnilcount{0};
  std::unique_ptr<rtl::TStringList> Fex;
  std::atomic<bool> fworking{false};
  rtl::TObject* ftv = nullptr;
  bool fEnableTV = false;
  bool fCatTV = false;
  rtl::TNotifyEvent FonUpdate;
  TMsgWatch* fmsgwatch = nullptr;
  std::atomic<bool> Fkill{false};
  std::atomic<bool> FMainThreadPass{false};
  std::mutex FStartLock;
  std::condition_variable FWake;  // kill or interval changed
};

// Creates wm (not started) with its TMsgWatch, once; called by createwisp.
void createwm();
// Ends the sampling loop of wm at unit finalisation.
void liblogtestFinalization();

}  // namespace k
