/*
 * Keeps the per-class log switches in two views, a list used for the file and a dictionary keyed
 * by class name, while fEntries owns each entry. Load fills the list through the installed reader
 * and then rebuilds the dictionary from it. Save copies the dictionary back into the list before
 * writing. Adopt takes ownership of entries that the reader created.
 */
#include "log/liblogtest.config.h"

#include "rtl/files.h"
#include "rtl/rttibuilder.h"
#include "rtl/sysutils.h"

namespace k {

using namespace rtl;

std::string tLogClassCFG::GetOwnerClassLC() const { return LowerCase(fOwnerClass); }

tLogCFG::tLogCFG()
    : Fclasses(std::make_unique<TObjectList<tLogClassCFG>>(false)),
      Fdic(std::make_unique<TDictionary<std::string, tLogClassCFG*>>()) {
  // The folder is created in the constructor, so merely building a configuration creates it on
  // disk.
  Ffolder = PathCombine(GetExecutableDir(), "wisp");
  ForceDirectories(Ffolder);
  Ffn = PathCombine(Ffolder, "wisp.json");
}

tLogCFG::~tLogCFG() { Adopt(); }

void tLogCFG::Adopt() {
  auto take = [this](tLogClassCFG* entry) {
    // Null entries are skipped, and an entry already owned is not taken again, so an entry held by
    // both containers is owned once.
    if (entry && !fEntries.contains(entry))
      fEntries.emplace(entry, std::unique_ptr<tLogClassCFG>(entry));
  };
  for (auto& [name, entry] : *Fdic) take(entry);
  for (tLogClassCFG* entry : *Fclasses) take(entry);
}

tLogClassCFG* tLogCFG::GetClass(const std::string& aClass) {
  tLogClassCFG* entry = nullptr;
  if (Fdic->TryGetValue(aClass, entry)) return entry;
  // A new entry keeps the field defaults: enabled and marked auto-created.
  auto owned = std::make_unique<tLogClassCFG>();
  entry = owned.get();
  entry->SetOwnerClass(aClass);
  Fdic->Add(aClass, entry);
  fEntries.emplace(entry, std::move(owned));
  return entry;
}

bool tLogCFG::Load() {
  // loaded stays false unless this call succeeds, and that includes a missing file or no installed
  // reader.
  Floaded = false;
  if (!FileExists(Ffn) || !FileReader) return false;
  try {
    FileReader(*this, Ffn);
    // Adopting before Clear keeps reader-made entries owned even when the dictionary drops them.
    Adopt();
    Fdic->Clear();
    for (tLogClassCFG* entry : *Fclasses) {
      // Entries that come from the file are marked as not auto-created.
      entry->SetAutoCreated(false);
      Fdic->Add(entry->OwnerClass(), entry);
    }
    Floaded = true;
    return true;
  } catch (const std::exception&) {
    // A reader failure happens before Clear, so the dictionary is left as it was.
    Adopt();
    return false;
  }
}

bool tLogCFG::Save() {
  // The list is rebuilt from the dictionary, so entries created at run time are saved too; without
  // a writer this returns false.
  Fclasses->Clear();
  for (auto& [name, entry] : *Fdic) Fclasses->Add(entry);
  return FileWriter ? FileWriter(*this, Ffn) : false;
}

RTL_REGISTER(tLogClassCFG, "liblogtest") {
  b.property("enable", &tLogClassCFG::Fenable)
      .property("OwnerClass", &tLogClassCFG::fOwnerClass)
      .readonly("OwnerClassLC", &tLogClassCFG::GetOwnerClassLC)
      .readonly("AutoCreated", &tLogClassCFG::AutoCreated);
}

RTL_REGISTER(tLogCFG, "liblogtest") {
  b.readonly("folder", &tLogCFG::folder)
      .as_public()
      .readonly("fn", &tLogCFG::fn)
      .as_public()
      .property("server", &tLogCFG::Fserver)
      .property("profile", &tLogCFG::Fprofile)
      .property("Enabled", &tLogCFG::FEnabled)
      .property("WatchesEnabled", &tLogCFG::FWatchesEnabled)
      .property("port", &tLogCFG::Fport)
      .property("classes", &tLogCFG::classes,
                [](tLogCFG& o, TObjectList<tLogClassCFG>* v) {
                  // The list holds, never owns, its entries: take the other list's entries.
                  if (v == o.Fclasses.get()) return;
                  o.Fclasses->Clear();
                  if (v)
                    for (tLogClassCFG* e : *v) o.Fclasses->Add(e);
                })
      .readonly("loaded", &tLogCFG::loaded)
      .property("onAfterSend", &tLogCFG::FonAfterSend);
}

}  // namespace k
