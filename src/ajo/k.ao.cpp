/*
 * Application objects join AO when constructed and leave AO, and the JSON registry kJson, when
 * destroyed; AfterConstruction joins again only if absent, registers the class, then runs
 * AfterCreate. Save writes kj's text of the object to Ffn and Load reads it back through
 * kjtoObject; both log any std::exception and give false.
 */
#include "ajo/k.ao.h"

#include "json/k.json.h"
#include "log/liblogtest.logger.h"
#include "rtl/files.h"
#include "rtl/rtti.h"
#include "rtl/rttibuilder.h"

namespace k {

using namespace rtl;

// info and AOName are read through their getters, so unset values publish as "()" and
// "(ClassName)".
RTL_REGISTER(TAO, "k.ao") {
  b.property("info", &TAO::GetInfo, &TAO::Finfo)
      .property("AOName", &TAO::GetAOName, &TAO::fAOName)
      .property("AOIcon", &TAO::FAOIcon);
}

TAO::TAO() {
  if (!AO) AO = new TObjectList<TAO>();
  AO->Add(this);
}

TAO::~TAO() {
  // AO deletes an item only after taking it out; any other way of freeing
  // one takes it out here.
  if (AO) AO->Extract(this);
  if (kJson) kJson->Forget(this);
}

tLogTest& TAO::wisp() const { return ClassLogger(this); }

void TAO::AfterConstruction() {
  if (!AO) AO = new TObjectList<TAO>();
  // The constructor has already added it, so IndexOf keeps AO from holding it twice.
  if (AO->IndexOf(this) < 0) AO->Add(this);
  RegisterClass(ClassType());
  AfterCreate();
}

std::string TAO::GetAOName() const {
  return fAOName.empty() ? "(" + std::string(ClassName()) + ")" : fAOName;
}

std::string TAO::GetInfo() const { return Finfo.empty() ? "()" : Finfo; }

bool TAO::Save() {
  try {
    if (Ffn.empty()) throw EInOutError("No file name to save to");
    const std::string text = kj(this);
    TFile::WriteAllText(Ffn, text);
    // True only when the file is there after writing.
    return FileExists(Ffn);
  } catch (const std::exception& e) {
    wisp().error(std::string(e.what()), kError);
    return false;
  }
}

bool TAO::Load() {
  try {
    if (!FileExists(Ffn)) return false;
    return kjtoObject(TFile::ReadAllText(Ffn), this);
  } catch (const std::exception& e) {
    wisp().error(std::string(e.what()), kError);
    return false;
  }
}

void kaoInitialization() {
  RegisterClass<TAO>();
  if (!AO) AO = new TObjectList<TAO>();
}

}  // namespace k
