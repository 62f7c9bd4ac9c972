/*
 * Serializes objects to JSON and loads them back. A tKJOps collects "root."-prefixed property
 * paths in slp, turns them into the final list Fprops (in kjInc mode with the extra entries
 * tkStr::Spider returns), and passes that list to KPersistence to save or load. Each result is
 * kept as a tKJItem: fMade owns the items and FItems lists the live ones. File work goes to fSaver
 * when one is set. TKjSON keeps one tKJOps per object and per class, and its watcher drops the
 * entry of a component when that component is freed. The free functions use the global kJson, so
 * kjsonInitialization must run before them.
 */
#include "json/k.json.h"

#include "json/k.json.globals.h"
#include "json/k.strUtils.h"
#include "log/liblogtest.logger.h"
#include "persistence/k.Persistence.h"
#include "rtl/rtti.h"
#include "rtl/rttibuilder.h"
#include "rtl/stream.h"
#include "rtl/sysutils.h"

namespace k {

using namespace rtl;

// Holds the settings object kjGlobals pointed to before kjsonInitialization replaced it with a
// fresh one.
tKJGlobalSettings* kjFirstGlobals = nullptr;

RTL_REGISTER(tKJOps, "k.json") {
  b.property("mode", &tKJOps::Fmode)
      .property("KeepList", &tKJOps::FKeepList)
      .property("UseMeta", &tKJOps::FUseMeta)
      .readonly("PropList", &tKJOps::PropList);
}
RTL_REGISTER(TKjSON, "k.json") {}

namespace {

// Both path lists of a tKJOps are built here, so adding a path that is already present does not
// make a second entry.
std::unique_ptr<TStringList> PathList() {
  return std::make_unique<TStringList>(dupIgnore, true, false);
}

// Any mode other than kjDef and kjInc is logged as kjEx.
const char* ModeName(tKJMode m) { return m == kjDef ? "kjDef" : m == kjInc ? "kjInc" : "kjEx"; }

// The facade's class-level variables that a load changes, put back however
// the load ends.
struct TLoadSettings {
  // Captures the class-level values when it is constructed; Restore puts back gExcludeComponents
  // only after a load has recorded it in excludeComponents.
  std::string classType = KPersistence::ClassTypeVariable;
  TObject* ioReference = KPersistence::FIOReference;
  bool excludeComponents = gExcludeComponents;
  bool excludeRemembered = false;
  void Restore() {
    KPersistence::ClassTypeVariable = classType;
    KPersistence::FIOReference = ioReference;
    if (excludeRemembered) gExcludeComponents = excludeComponents;
  }
};

}  // namespace

// --- tKJOps ------------------------------------------------------------------------

tKJOps::tKJOps(TObject* aObject)
    : FaObject(aObject),
      FPropList(std::make_unique<TStringList>()),
      slp(PathList()),
      slpFinal(PathList()) {}

tKJOps::tKJOps(TClass aClass) : tKJOps(static_cast<TObject*>(nullptr)) { FaClass = aClass; }

tKJOps::~tKJOps() = default;

tLogTest& tKJOps::wisp() const { return ClassLogger(this); }

// The prefix test ignores case: "Name" becomes "root.Name", and "ROOT.x" is kept as it is.
std::string tKJOps::checkProp(std::string s) {
  if (LowerCase(s).rfind("root.", 0) != 0) s = "root." + s;
  return s;
}

// False for a path already listed, so apd counts only the paths that are new.
bool tKJOps::ap(const std::string& aPropName) {
  const std::string p = checkProp(aPropName);
  if (slp->IndexOf(p) >= 0) return false;
  slp->Add(p);
  return true;
}

// "Font" becomes "root.Font*"; ap runs checkProp again, which finds the prefix and changes
// nothing.
void tKJOps::apo(const std::string& aPropName) { ap(checkProp(aPropName + "*")); }

// Adds every non-method property of the object's class, root-first order, and returns how many
// were new; class-only operations have no object and add nothing.
int32_t tKJOps::apd() {
  if (!FaObject) return 0;
  int32_t n = 0;
  for (const TRttiProperty& p : FaObject->ClassType()->GetProperties(TMemberOrder::RootFirst)) {
    if (p.Kind() != tkMethod && ap(p.Name())) ++n;
  }
  return n;
}

// Rebuilds slpFinal from slp on each call, so paths removed from slp do not linger; a bare "root"
// entry is always removed at the end.
TStringList* tKJOps::checklist() {
  slpFinal->Clear();
  slpFinal->AddStrings(slp.get());
  slpFinal->SetDelimiter(dot);
  if (Fmode == kjInc) {
    std::unique_ptr<TStringList> ancestors = tkStr::Spider(*slpFinal);
    if (ancestors->Count() > 0) slpFinal->AddStrings(ancestors.get());
  }
  const int root = slpFinal->IndexOf("root");
  if (root >= 0) slpFinal->Delete(root);
  return slpFinal.get();
}

// Fprops is the snapshot of the list that LogBefore and the persistence calls both read.
void tKJOps::MakeArray() {
  checklist();
  Fprops = slpFinal->ToStringArray();
}

// Clears only the list of items; fMade still owns them.
void tKJOps::reset() {
  clear();
  slp->Clear();
  Fprops.clear();
}

void tKJOps::clear() { FItems.clear(); }

void tKJOps::LogBefore(const std::string& ainfo) {
  tLogTest& l = wisp();
  l.Send("START OPERATION " + ainfo, kNormal);
  l.Send("mode", std::string(ModeName(Fmode)), kNormal);
  std::string props;
  for (size_t i = 0; i < Fprops.size(); ++i) props += (i ? "," : "") + Fprops[i];
  l.Send("Props", props, kNormal);
}

void tKJOps::LogAfter(const std::string& ainfo) { wisp().Send("END OPERATION " + ainfo, kNormal); }

// Falls back to FaObject and returns null when there is neither. An object that already has an
// item reuses it; with no name given, that item is renamed to the current item count (a third
// unnamed object gets "2").
tKJItem* tKJOps::json(TObject* aaObject, std::string aname) {
  TObject* object = aaObject ? aaObject : FaObject;
  if (!object) return nullptr;
  TStringStream stream;
  KPersistence p;
  // The class-level exclude list is emptied so that exclusions from an earlier call do not reach
  // this save.
  KPersistence::FExcludeProperties.clear();
  MakeArray();
  LogBefore("json");
  std::unique_ptr<TStringList> log = p.AMSaveSettingsToStream(
      object, Fmode, Fprops, kJsonLog, kJsonLogOnlyExcluded, kJsonLogEvents, kJsonExComps, &stream);
  if (kJsonLog) wisp().Send("KJWRITERlog", log.get());
  FPropList->Assign(p.Fproplist.get());
  fJson = stream.DataString();
  if (aname.empty()) aname = IntToStr(static_cast<int64_t>(FItems.size()));
  tKJItem* item = AddItem(fJson, object, aname);
  item->Fproplist = std::make_unique<TStringList>();
  item->Fproplist->Assign(p.Fproplist.get());
  item->FParseLog = std::make_unique<TStringList>();
  item->FParseLog->AddStrings(log.get());
  LogAfter("json");
  return item;
}

// Linear search by object pointer; a new item is owned by fMade and listed in FItems.
tKJItem* tKJOps::GetItem(TObject* aObject) {
  for (tKJItem* item : FItems)
    if (item->FaObject == aObject) return item;
  fMade.push_back(std::make_unique<tKJItem>());
  tKJItem* item = fMade.back().get();
  item->FaObject = aObject;
  FItems.push_back(item);
  return item;
}

tKJItem* tKJOps::AddItem(const std::string& aJson, TObject* aObject, const std::string& aname) {
  tKJItem* item = GetItem(aObject);
  item->Fjson = aJson;
  if (!aname.empty()) item->Fname = aname;
  item->FaObject = aObject;
  item->FKJO = this;
  item->FIsComp = aObject && KPersistence::IsControl(aObject->ClassType());
  item->Fclassname = aObject ? aObject->ClassName() : std::string();
  if (item->FIsComp) {
    // Controls are components; their parent is reached through the component
    // interface, so this library stays below the UI.
    auto* control = rtl::As<rtl::TComponent>(aObject);
    if (control && !control->Name().empty() && item->Fname.empty()) item->Fname = control->Name();
    if (rtl::TComponent* parent = control ? control->GetParentComponent() : nullptr)
      item->FParentName = parent->Name();
    if (control && control->Owner()) item->FownerName = control->Owner()->Name();
  }
  AfterAdd(item);
  return item;
}

void tKJOps::AfterAdd(tKJItem*) {}

// Sets the object pointer to null in every item made, then drops from FItems each item with no
// object, including any item that already had none.
void tKJOps::ForgetObject(const TObject* aObject) {
  for (auto& item : fMade)
    if (item->FaObject == aObject) item->FaObject = nullptr;
  std::erase_if(FItems, [&](tKJItem* item) { return item->FaObject == nullptr; });
  if (FaObject == aObject) FaObject = nullptr;
}

// Returns j after a load and empty text for empty input or any std::exception, which is logged
// here rather than passed on. TLoadSettings puts the class-level variables back on both paths.
std::string tKJOps::LoadFromJson(TObject* aaObject, const std::string& j) {
  if (j.empty()) {
    wisp().error(std::string(" tKJOps.LoadObject - no json"), kError);
    return {};
  }
  TLoadSettings saved;
  try {
    KPersistence p;
    KPersistence::FRootObject = aaObject;
    KPersistence::ClassTypeVariable.clear();
    KPersistence::FIOReference = aaObject;
    tKJItem* item = GetItem(aaObject);
    item->Fjson = j;
    KPersistence::FExcludeProperties.clear();
    MakeArray();
    // The load always runs with components included; the old value is recorded first so that
    // Restore can put it back.
    saved.excludeComponents = gExcludeComponents;
    saved.excludeRemembered = true;
    gExcludeComponents = false;
    LogBefore("LoadFromJson");
    TStringStream stream(j);
    stream.SetPosition(0);
    std::unique_ptr<TStringList> log =
        p.AMLoadSettingsFromStream(aaObject, Fmode, Fprops, kJsonLog, kJsonLogOnlyExcluded,
                                   kJsonLogEvents, kJsonExComps, &stream);
    if (kJsonLog) wisp().Send("kjREADERlog", log.get());
    saved.Restore();
    LogAfter("LoadFromJson");
    return j;
  } catch (const std::exception& e) {
    saved.Restore();
    wisp().error(" tKJOps.LoadObject", std::string(e.what()), kError);
    return {};
  }
}

// Without fSaver the text is empty and this reports "no json". This method loads through
// KPersistence directly, with no path list and no saved class state.
std::string tKJOps::LoadObject(TObject* aaObject, const std::string& afn,
                               const std::string& aname) {
  try {
    const std::string text = fSaver ? fSaver->LoadItemFromFile(afn, aname) : std::string();
    if (text.empty()) {
      wisp().error(std::string(" tKJOps.LoadObject - no json"), kError);
      return {};
    }
    GetItem(aaObject)->Fjson = text;
    TStringStream stream(text);
    KPersistence::LoadSettingsFromStream(aaObject, &stream);
    return text;
  } catch (const std::exception& e) {
    wisp().error(" tKJOps.LoadObject", std::string(e.what()), kError);
    return {};
  }
}

void tKJOps::LoadMeta(const std::string& afn) {
  if (fSaver) fSaver->LoadMeta(afn);
}

void tKJOps::SaveAll(const std::string& afn) {
  // json can append to FItems through GetItem, so the loop runs over a copy.
  const std::vector<tKJItem*> items = FItems;
  for (tKJItem* item : items) json(item->FaObject, item->Fname);
  if (!fSaver) return;
  if (!afn.empty())
    fSaver->SaveAllToSingleFile(afn);
  else
    fSaver->SaveAllToFiles();
}

void tKJOps::SaveObject(TObject* aaObject, const std::string& afn, const std::string& aname) {
  tKJItem* item = json(aaObject, aname);
  if (fSaver) fSaver->SaveItemToFile(item, afn, aname);
}

// --- TKjSON ------------------------------------------------------------------------

namespace {
// Forgets a registered component when it is freed.
class TKjSONWatcher : public TComponent {
 public:
  explicit TKjSONWatcher(TKjSON* ARegistry) : fRegistry(ARegistry) {}

 protected:
  // Fires for components that GetOps registered through FreeNotification.
  void Notification(TComponent* AComponent, TOperation Operation) override {
    TComponent::Notification(AComponent, Operation);
    if (Operation == TOperation::opRemove) fRegistry->Forget(AComponent);
  }

 private:
  TKjSON* fRegistry;
};
}  // namespace

TKjSON::TKjSON() : fWatcher(std::make_unique<TKjSONWatcher>(this)) {}
TKjSON::~TKjSON() = default;

tLogTest& TKjSON::wisp() const { return ClassLogger(this); }

// Builds the operations for an object only once. Only components are watched, so the entry for a
// plain object stays until Forget is called.
tKJOps* TKjSON::GetOps(TObject* aobject) {
  auto& slot = FOpsObjects[aobject];
  if (!slot) {
    slot = std::make_unique<tKJOps>(aobject);
    if (auto* c = As<TComponent>(aobject)) fWatcher->FreeNotification(c);
  }
  return slot.get();
}

tKJOps* TKjSON::GetOps(TClass aClass) {
  auto& slot = fOpsClasses[aClass];
  if (!slot) slot = std::make_unique<tKJOps>(aClass);
  return slot.get();
}

// A fresh instance outside both maps; the caller owns it.
std::unique_ptr<tKJOps> TKjSON::GetOps() { return std::make_unique<tKJOps>(); }

// Also clears the object from every class-based operations object, whose items may refer to it.
void TKjSON::Forget(const TObject* aobject) {
  FOpsObjects.erase(aobject);
  for (auto& [cls, ops] : fOpsClasses) ops->ForgetObject(aobject);
}

// --- free functions ----------------------------------------------------------------

std::string kj(TObject* aobject) {
  // Empty for a null object or before kjsonInitialization has created kJson.
  if (!aobject || !kJson) return {};
  tKJItem* item = kJson->GetOps(aobject)->json(aobject, std::string());
  return item ? item->Fjson : std::string();
}

// Gives false before kJson exists. The temporary operations object is freed when the function
// returns.
bool kjtoObject(const std::string& j, TObject* aobject) {
  if (!kJson) return false;
  // Freed here: an operations object per call would otherwise pile up.
  std::unique_ptr<tKJOps> ops = kJson->GetOps();
  ops->FaObject = aobject;
  try {
    ops->LoadFromJson(aobject, j);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// Must run before kj and kjtoObject, which return empty text or false while kJson is null.
void kjsonInitialization() {
  RegisterClass<tKJItem>();
  kJson = new TKjSON();
  kjFirstGlobals = kjGlobals;
  kjGlobals = new tKJGlobalSettings();
}

}  // namespace k
