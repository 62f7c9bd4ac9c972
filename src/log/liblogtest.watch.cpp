/*
 * Implements live-watch sampling. AddObject registers an object, and AddClass scans its class once
 * for properties that carry TW. The thread loop in Execute runs Pass every interval milliseconds
 * while it is enabled and not killed. Pass copies the object keys under FLock, reads each object's
 * properties outside the lock while FSampling marks that object, then publishes name=value texts
 * under the lock to the object's own list and to allvalues. RemoveObject and clear wait on
 * FSampled until the pass has left the object they take away. createwm builds wm with its
 * TMsgWatch and installs the logger hooks that feed it.
 */
#include "log/liblogtest.watch.h"

#include <chrono>

#include "log/liblogtest.logger.h"
#include "rtl/rttibuilder.h"
#include "rtl/sysutils.h"

namespace k {

using namespace rtl;

namespace {
// Every diagnostic this file sends goes through the logger of the TWatch class.
tLogTest& WatchLog() { return ClassLogger<TWatch>(); }
}  // namespace

// --- TMsgWatch ---------------------------------------------------------------

void TMsgWatch::msg() {
  // Now() is read once, so the first message gets the same time as first and last; exchange lets
  // only one caller, on any thread, set FFirstMsg.
  const double now = static_cast<double>(Now());
  if (!donefirst.exchange(true)) FFirstMsg.store(now);
  FLastMsg.store(now);
  fcount.fetch_add(1, std::memory_order_relaxed);
}

RTL_REGISTER(TW, "liblogtest") {}

RTL_REGISTER(TMsgWatch, "liblogtest") {
  // All four statistics carry TW, so AddClass picks them up and a pass samples the TMsgWatch made
  // by createwm like any other watched object.
  b.property("connected", &TMsgWatch::connected, &TMsgWatch::Setconnected)
      .attribute<TW>()
      .property("FirstMsg", &TMsgWatch::FirstMsg, &TMsgWatch::SetFirstMsg)
      .attribute<TW>()
      .property("LastMsg", &TMsgWatch::LastMsg, &TMsgWatch::SetLastMsg)
      .attribute<TW>()
      .property("count", &TMsgWatch::count, &TMsgWatch::Setcount)
      .attribute<TW>();
}

// --- TWatch ------------------------------------------------------------------

TWatch::TWatch()
    : TThread(true),
      Fobjects(std::make_unique<TDictionary<TObject*, TStringList*>>()),
      Fclasses(std::make_unique<TObjectDictionary<std::string, TStringList>>()),
      fallvalues(std::make_unique<TStringList>()),
      fcounts(std::make_unique<TDictionary<std::string, int32_t>>()),
      Fex(std::make_unique<TStringList>()) {
  // AddObject skips classes named in ex, and compares without regard to case.
  Fex->Add("tIPCHecker");
  WatchLog().Send(std::string("Watches created"), kNormal);
}

// Stopping here keeps the loop from running a pass against a TWatch that is being destroyed.
TWatch::~TWatch() { Stop(); }

void TWatch::setenabled(bool Value) {
  // Logged before the lock, even when the value does not change.
  WatchLog().Send("Watches", Value, kNormal);
  std::lock_guard<std::mutex> g(FStartLock);
  // FStartLock serialises enabling with Start, so two callers cannot both start the thread; false
  // only wakes the loop, whose while condition then ends it.
  if (Value == FEnabled.load()) return;
  FEnabled.store(Value);
  if (Value && !Started()) Start();
  FWake.notify_all();
}

// A change wakes a sleeping loop, because SleepInterval's predicate sees finterval differ from the
// ms it started with; the loop then runs the next pass at once and sleeps the new length.
void TWatch::setinverval(int32_t Value) {
  std::lock_guard<std::mutex> g(FStartLock);
  finterval.store(Value);
  FWake.notify_all();
}

void TWatch::Setkill(bool Value) {
  {
    // Notifying under FStartLock means a loop between its predicate check and its wait cannot miss
    // the kill.
    std::lock_guard<std::mutex> g(FStartLock);
    Fkill.store(Value);
    FWake.notify_all();
  }
  // Waiters on FSampled re-check their condition too.
  FSampled.notify_all();
}

void TWatch::Stop() {
  // Kill goes first, so the loop ends after its current object; WaitFor is skipped on the thread
  // itself, where it would wait for itself.
  Setkill(true);
  // Also a loop that has ended is joined, so that no thread is left behind.
  if (Started() && ThreadID() != CurrentThreadId()) WaitFor();
}

void TWatch::SleepInterval() {
  std::unique_lock<std::mutex> l(FStartLock);
  // The interval is read under the same lock that setinverval and Setkill take, so a change before
  // the wait begins still ends it.
  const int32_t ms = finterval.load();
  // An interval of 0 or less means no pause: passes run back to back.
  if (ms <= 0) return;
  FWake.wait_for(l, std::chrono::milliseconds(ms),
                 [&] { return Fkill.load() || !FEnabled.load() || finterval.load() != ms; });
}

void TWatch::AddObject(TObject* aobject) {
  if (!aobject) return;
  // An exception while registering is logged, not passed to the caller.
  try {
    const std::string cls = aobject->ClassName();
    {
      std::lock_guard<std::mutex> g(FLock);
      for (int i = 0; i < Fex->Count(); ++i)
        if (SameText(Fex->Strings(i), cls)) return;
    }
    // AddClass takes FLock itself, so it runs with the lock released.
    AddClass(aobject);
    std::lock_guard<std::mutex> g(FLock);
    // Adding an object twice keeps its first entry and values.
    if (Fobjects->ContainsKey(aobject)) return;
    TObjectWatch ow;
    ow.list = std::make_unique<TStringList>();
    // Fobjects holds a raw pointer to the list and FLists owns it; both are erased together.
    Fobjects->Add(aobject, ow.list.get());
    FLists[aobject] = std::move(ow);
  } catch (const std::exception& e) {
    WatchLog().error("twatch.addobject exception", std::string(e.what()), kError);
  }
}

void TWatch::AddClass(TObject* aobject) {
  if (!aobject) return;
  TClass cls = aobject->ClassType();
  {
    std::lock_guard<std::mutex> g(FLock);
    // The check and the insert are separate lock holds, so two threads may both scan one class;
    // the later result is dropped by the ContainsKey and try_emplace below.
    if (Fclasses->ContainsKey(cls->Name())) return;
  }
  auto names = std::make_unique<TStringList>();
  auto cw = std::make_unique<TClassWatch>();
  // The RTTI scan runs without FLock; props, handles and types grow in step, so index i names the
  // same property in each, which Pass and PublishLocked rely on.
  for (const TRttiProperty& p : cls->GetProperties())
    if (p.HasAttribute(TW::StaticClass())) {
      names->Add(p.Name());
      cw->props.push_back(p.Name());
      cw->handles.push_back(p);
      cw->types.push_back(p.PropertyType() ? LowerCase(p.PropertyType()->QualifiedName())
                                           : std::string());
    }
  // A readable property called name is cached for ObjName; without one, names come from the class
  // and a counter.
  if (TRttiProperty n = cls->FindProperty("name"); n && n.IsReadable()) cw->nameProp = n;
  std::lock_guard<std::mutex> g(FLock);
  if (!Fclasses->ContainsKey(cls->Name())) Fclasses->Add(cls->Name(), names.release());
  FClassWatch.try_emplace(cls, std::move(cw));
}

void TWatch::WaitNotSampling(std::unique_lock<std::mutex>& l, TObject* o) {
  // The sampling thread itself (a getter that removes its object) must not
  // wait for itself.
  if (FSampling && FSamplingOn == std::this_thread::get_id()) return;
  // l holds FLock and the wait releases it. With o null, as clear passes, it waits until no object
  // is sampled; with o given, until the pass is on another object, i.e. until Pass clears
  // FSampling and notifies.
  FSampled.wait(l, [&] { return FSampling == nullptr || (o && FSampling != o); });
}

bool TWatch::RemoveObject(TObject* aobject) {
  std::unique_lock<std::mutex> l(FLock);
  if (!Fobjects->ContainsKey(aobject)) return false;
  // The object leaves both maps before the wait, so the pass, once it has the lock again, finds it
  // gone and does not publish it; afterwards the caller may free the object.
  Fobjects->Remove(aobject);
  FLists.erase(aobject);
  WaitNotSampling(l, aobject);
  return true;
}

void TWatch::clear(bool adisable) {
  // Waits for fworking to turn false, bounded by the 4000 given to WaitServing; if that fails it
  // logs and clears anyway.
  if (!WaitServing([this] { return !fworking.load(); }, 4000))
    WatchLog().error(std::string("twatch.clear had to stop waiting"), kError);
  if (adisable) setenabled(false);
  std::unique_lock<std::mutex> l(FLock);
  // allvalues, FAllIndex and FLists are emptied together, so no object keeps an allIdx into the
  // emptied list; class information in classes and FClassWatch stays.
  fallvalues->Clear();
  FAllIndex.clear();
  Fobjects->Clear();
  FLists.clear();
  WaitNotSampling(l, nullptr);
}

bool TWatch::SetVal(TObject* aobject, const std::string& aprop, const TValue& aval) {
  // A null object or any exception from finding or setting the property is logged and gives false.
  try {
    if (!aobject) throw EArgumentException("no object");
    TRttiProperty p = aobject->ClassType()->FindProperty(aprop);
    p.SetValue(aobject, aval);
    return true;
  } catch (const std::exception&) {
    WatchLog().error(std::string("Cannot set val for " + aprop), kError);
    return false;
  }
}

bool TWatch::ResetVal(TObject* aobject, const std::string& aprop) {
  TValue reset;
  try {
    if (!aobject) throw EArgumentException("no object");
    TRttiProperty p = aobject->ClassType()->FindProperty(aprop);
    if (!p) throw EPropertyError("Property " + aprop + " not found");
    // The reset value follows the property's kind; any kind not listed returns false without
    // setting anything.
    switch (p.Kind()) {
      case tkInteger:
        reset = TValue::FromOrdinal(rtl::TypeInfo<int32_t>(), 0);
        break;
      case tkInt64:
        reset = TValue::FromOrdinal(rtl::TypeInfo<int64_t>(), 0);
        break;
      case tkFloat:
        reset = TValue::FromOrdinal(rtl::TypeInfo<int32_t>(), 0);
        break;
      case tkString:  // the short-string kind only
        reset = TValue::FromString(std::string());
        break;
      default:
        return false;
    }
  } catch (const std::exception&) {
    WatchLog().error(std::string("Cannot reset val for " + aprop), kError);
    return false;
  }
  // Outside the try: SetVal logs its own failures.
  return SetVal(aobject, aprop, reset);
}

// No class record is passed, so the name property is looked up anew.
std::string TWatch::GetObjName(TObject* aobject) { return ObjName(aobject, nullptr); }

std::string TWatch::ObjName(TObject* aobject, const TClassWatch* cw) {
  if (!aobject) return std::string();
  try {
    TRttiProperty p = cw ? cw->nameProp : aobject->ClassType()->FindProperty("name");
    if (p && p.IsReadable()) {
      std::string n;
      // An empty name, or one that is not read as a string, falls through to the class-based name.
      if (p.GetValue(aobject).TryAs(n) && !n.empty()) return n;
    }
  } catch (const std::exception& e) {
    WatchLog().error("Watches get name", std::string(e.what()), kError);
  }
  // Counted per lower-case class name and reset each pass: the first unnamed TFoo is TFoo, the
  // second TFoo1, the third TFoo2.
  const std::string cls = aobject->ClassName();
  int32_t n = 0;
  {
    std::lock_guard<std::mutex> g(FLock);
    const std::string lc = LowerCase(cls);
    fcounts->TryGetValue(lc, n);
    fcounts->AddOrSetValue(lc, ++n);
  }
  return n == 1 ? cls : cls + IntToStr(n - 1);
}

std::string TWatch::Valstr(const TValue& v, const std::string& typename_) {
  std::string text;
  switch (v.Kind()) {
    case tkUnknown:
      break;
    case tkString:
    case tkLString:
    case tkWString:
    case tkUString:
    case tkChar:
    case tkWChar:
      text = v.ToString();
      break;
    case tkInteger:
    case tkInt64:
      // The whole value: a 64-bit count past 2^31 stays right.
      text = IntToStr(v.AsOrdinal());
      break;
    case tkClass:
      if (TObject* o = v.AsObject()) {
        if (auto* sl = dynamic_cast<TStrings*>(o)) {
          // A string list reads as its lines, each followed by CRLF.
          for (int i = 0; i < sl->Count(); ++i) text += sl->Strings(i) + "\r\n";
        } else {
          text = "<" + o->ClassName() + ">";
        }
      }
      break;
    case tkEnumeration:
      // An enumeration reads as its identifier from the type information.
      text = v.TypeInfo()->GetEnumName(v.AsOrdinal());
      break;
    case tkFloat:
      text = FloatToStr(v.AsExtended());
      break;
    default:
      break;
  }
  // Only with a type name: a float typed tdatetime shows its time of day alone, e.g. 45000.75
  // keeps .75 and reads as 18:00:00 in TimeToStr's format; an empty text becomes (blank).
  if (!typename_.empty()) {
    double d = 0;
    if (typename_.find("tdatetime") != std::string::npos && v.Kind() == tkFloat && v.TryAs(d))
      text = TimeToStr(TDateTime(d - static_cast<double>(static_cast<int64_t>(d))));
    if (text.empty()) text = "(blank)";
  }
  return text;
}

void TWatch::PublishLocked(TObject* o, const std::string& name, const TClassWatch& cw,
                           const std::vector<std::string>& texts) {
  auto it = FLists.find(o);
  // The caller holds FLock; an object no longer in FLists is not published.
  if (it == FLists.end()) return;
  TObjectWatch& ow = it->second;
  // A new name resets allIdx, so each property gets a fresh name.prop entry; the old entries in
  // allvalues stay.
  if (ow.name != name) {
    ow.name = name;
    ow.allIdx.assign(cw.props.size(), -1);
  }
  // Only as many entries as texts holds are written, so a read that stopped part way leaves the
  // rest as they were.
  for (size_t i = 0; i < texts.size(); ++i) {
    const std::string& p = cw.props[i];
    // The list holds the class's properties in its order.
    const int at = static_cast<int>(i);
    // Lines are overwritten in place, so the list keeps one line per property.
    if (at < ow.list->Count())
      ow.list->Put(at, p + "=" + texts[i]);
    else
      ow.list->Add(p + "=" + texts[i]);
    const std::string full = name + "." + p;
    int& idx = ow.allIdx[i];
    if (idx < 0) {
      // A new full name appends an empty line and takes its index; a name already present,
      // compared in lower case, shares that line with its owner.
      auto [ai, added] = FAllIndex.try_emplace(LowerCase(full), fallvalues->Count());
      if (added) fallvalues->Add(std::string());
      idx = ai->second;
    }
    fallvalues->Put(idx, full + "=" + texts[i]);
    // Each allvalues line carries the object it came from.
    fallvalues->PutObject(idx, o);
  }
}

void TWatch::Pass() {
  std::vector<TObject*> objs;
  {
    std::lock_guard<std::mutex> g(FLock);
    // With nothing watched it returns before fworking is set, and LastUpdate does not advance.
    if (Fobjects->Count() == 0) return;
    fworking.store(true);
    fcounts->Clear();
    // The keys are copied so that FLock can be dropped while properties are read; objects removed
    // meanwhile are skipped below.
    objs = Fobjects->Keys();
  }
  std::vector<TObject*> removals;
  for (TObject* o : objs) {
    // A kill ends the pass between objects.
    if (Fkill.load()) break;
    const TClassWatch* cw = nullptr;
    {
      std::lock_guard<std::mutex> g(FLock);
      if (!Fobjects->ContainsKey(o)) continue;  // removed meanwhile
      // A null key is counted in nilcount and never read.
      if (!o) {
        fnilcount.fetch_add(1);
        continue;
      }
      auto ci = FClassWatch.find(o->ClassType());
      if (ci != FClassWatch.end()) cw = ci->second.get();
      // These tell RemoveObject and clear which object is being read, and on which thread.
      FSampling = o;
      FSamplingOn = std::this_thread::get_id();
    }
    std::string name;
    std::string error;
    std::vector<std::string> texts;
    // Getters run without FLock, so a getter may call back into the watch.
    try {
      name = ObjName(o, cw);
      // An object whose class has no record gets a name but no texts and is not published.
      if (!name.empty() && cw) {
        texts.reserve(cw->handles.size());
        for (size_t i = 0; i < cw->handles.size(); ++i)
          texts.push_back(Valstr(cw->handles[i].GetValue(o), cw->types[i]));
      }
    } catch (const std::exception& e) {
      error = e.what();
    }
    {
      std::lock_guard<std::mutex> g(FLock);
      FSampling = nullptr;
      if (!name.empty() && cw && Fobjects->ContainsKey(o)) PublishLocked(o, name, *cw, texts);
      // An object whose reading raised is removed after the loop and is not read again.
      if (!error.empty()) removals.push_back(o);
    }
    // Notified outside the lock; waiters for this object go on now.
    FSampled.notify_all();
    if (!error.empty()) WatchLog().error("twatche.execute", error, kError);
  }
  if (!removals.empty()) {
    WatchLog().Send("Removals", static_cast<int32_t>(removals.size()), kNormal);
    {
      std::lock_guard<std::mutex> g(FLock);
      for (TObject* o : removals) {
        Fobjects->Remove(o);
        FLists.erase(o);
      }
    }
    WatchLog().Send(std::string("Done Removals"), kNormal);
  }
  // LastUpdate and fworking change only after the removals, and the waiters are woken after that.
  flastupdate.store(static_cast<double>(Now()));
  fworking.store(false);
  WakeWaiters();
}

void TWatch::Execute() {
  // Once this loop ends, setenabled(true) does not run it again, since Start is called only when
  // the thread has not started.
  while (FEnabled.load() && !Fkill.load()) {
    try {
      // With SampleOnMainThread the whole pass is handed to the main thread, bounded by
      // SynchronizeTimeout.
      if (FMainThreadPass.load())
        TrySynchronize(
            this, [this] { Pass(); }, SynchronizeTimeout());
      else
        Pass();
    } catch (const std::exception& e) {
      // Pass leaves fworking set when an exception escapes it; resetting it here keeps clear from
      // waiting out its whole bound.
      fworking.store(false);
      WatchLog().error("twatche.execute", std::string(e.what()), kError);
    }
    // The handler is copied under FLock, so SetonUpdate on another thread cannot change it
    // mid-call; it runs on the main thread, and not once kill is set.
    TNotifyEvent update = onUpdate();
    if (update && !Fkill.load())
      TrySynchronize(
          this, [this, update] { update(this); }, SynchronizeTimeout());
    SleepInterval();
  }
}

rtl::TNotifyEvent TWatch::onUpdate() const {
  std::lock_guard<std::mutex> g(FLock);
  return FonUpdate;
}

void TWatch::SetonUpdate(const rtl::TNotifyEvent& v) {
  std::lock_guard<std::mutex> g(FLock);
  FonUpdate = v;
}

// --- snapshots -------------------------------------------------------------------

std::vector<std::pair<std::string, std::string>> TWatch::AllValuesSnapshot() const {
  // Each line splits at its first '=', so a.b=x=1 gives (a.b, x=1); a line without '=' is all
  // name.
  std::lock_guard<std::mutex> g(FLock);
  std::vector<std::pair<std::string, std::string>> r;
  r.reserve(static_cast<size_t>(fallvalues->Count()));
  for (int i = 0; i < fallvalues->Count(); ++i) {
    std::string s = fallvalues->Strings(i);
    size_t eq = s.find('=');
    if (eq == std::string::npos)
      r.emplace_back(std::move(s), std::string());
    else
      r.emplace_back(s.substr(0, eq), s.substr(eq + 1));
  }
  return r;
}

// An object that is not watched gives an empty vector.
std::vector<std::string> TWatch::ObjectValues(TObject* aobject) const {
  std::lock_guard<std::mutex> g(FLock);
  std::vector<std::string> r;
  auto it = FLists.find(aobject);
  if (it != FLists.end())
    for (int i = 0; i < it->second.list->Count(); ++i) r.push_back(it->second.list->Strings(i));
  return r;
}

int TWatch::ObjectCount() const {
  std::lock_guard<std::mutex> g(FLock);
  return Fobjects->Count();
}

std::vector<std::string> TWatch::ClassProps(const std::string& aclass) const {
  std::lock_guard<std::mutex> g(FLock);
  std::vector<std::string> r;
  TStringList* props = nullptr;
  if (Fclasses->TryGetValue(aclass, props) && props)
    for (int i = 0; i < props->Count(); ++i) r.push_back(props->Strings(i));
  return r;
}

// The key is the lower-case class name, as ObjName stores it; the count covers the current or last
// pass.
int32_t TWatch::CountOf(const std::string& aclassLC) const {
  std::lock_guard<std::mutex> g(FLock);
  int32_t n = 0;
  fcounts->TryGetValue(aclassLC, n);
  return n;
}

std::vector<std::string> TWatch::Excluded() const {
  std::lock_guard<std::mutex> g(FLock);
  std::vector<std::string> r;
  for (int i = 0; i < Fex->Count(); ++i) r.push_back(Fex->Strings(i));
  return r;
}

// Applies to later AddObject calls; objects already watched stay.
void TWatch::AddExcluded(const std::string& aclass) {
  std::lock_guard<std::mutex> g(FLock);
  Fex->Add(aclass);
}

RTL_REGISTER(TWatch, "liblogtest") {
  // Only kill, Enabled, interval, onUpdate and msgwatch have setters; the others are read-only.
  b.property("kill", &TWatch::kill, &TWatch::Setkill)
      .as_public()
      .readonly("objects", &TWatch::objects)
      .readonly("classes", &TWatch::classes)
      .property("Enabled", &TWatch::Enabled, &TWatch::setenabled)
      .property("interval", &TWatch::interval, &TWatch::setinverval)
      .readonly("allvalues", &TWatch::allvalues)
      .readonly("LastUpdate", &TWatch::LastUpdate)
      .readonly("counts", &TWatch::counts)
      .readonly("nilcount", &TWatch::nilcount)
      .readonly("ex", &TWatch::ex)
      .readonly("working", &TWatch::working)
      .readonly("tv", &TWatch::tv)
      .readonly("EnableTV", &TWatch::EnableTV)
      .readonly("CatTV", &TWatch::CatTV)
      .property("onUpdate", &TWatch::onUpdate, &TWatch::SetonUpdate)
      .property("msgwatch", &TWatch::msgwatch, &TWatch::Setmsgwatch);
}

// --- start-up ----------------------------------------------------------------------

void createwm() {
  // A second call leaves wm and the hooks as they are.
  if (wm) return;
  wm = new TWatch();
  auto* mw = new TMsgWatch();
  wm->Setmsgwatch(mw);
  // The statistics object is watched itself, so its four properties appear in allvalues once
  // sampling runs.
  wm->AddObject(mw);
  // The hooks look up wm and its msgwatch on each call, doing nothing when either is missing.
  LogTestHooks.MsgCounted = [] {
    if (TMsgWatch* m = wm ? wm->msgwatch() : nullptr) m->msg();
  };
  LogTestHooks.Connected = [] {
    if (TMsgWatch* m = wm ? wm->msgwatch() : nullptr) m->Setconnected(Now());
  };
}

void liblogtestFinalization() {
  // Only stops the loop; wm itself is not freed.
  if (wm) wm->Stop();
}

}  // namespace k
