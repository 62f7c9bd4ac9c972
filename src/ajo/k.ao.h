// Unit k.ao: application objects that save their published properties to a
// JSON file and load them back (through kj and kjtoObject). Every application
// object is held by the list AO, which owns it; an application object that is
// destroyed leaves AO (and the JSON registry) first, so AO never holds a freed
// object.
//
//   auto* o = k::TAO::Create<TMySettings>();   // in AO, class registered, AfterCreate run
//   o->Setfn("/path/settings.json");
//   o->Save();  ...  o->Load();
#pragma once

#include <string>

#include "log/liblogtest.fwd.h"
#include "rtl/containers.h"
#include "rtl/object.h"

namespace k {

class TAO : public rtl::TPersistent {
  RTL_CLASS(TAO, rtl::TPersistent)
  // Appends the object to AO (making AO when needed). Create runs the rest
  // of the construction steps; a plain new leaves them to AfterConstruction.
  TAO();
  ~TAO() override;
  tLogTest& wisp() const;

  // A new T, constructed, appended to AO, its class registered by name and
  // AfterCreate run.
  template <class T, class... A>
  static T* Create(A&&... args) {
    T* o = new T(std::forward<A>(args)...);
    o->AfterConstruction();
    return o;
  }
  // Registers the object's class by name, then AfterCreate.
  virtual void AfterConstruction();
  // For derived classes; empty here.
  virtual void AfterCreate() {}

  // The name as set, or "(" + class name + ")".
  virtual std::string GetAOName() const;
  // The information text as set, or "()".
  virtual std::string GetInfo() const;
  const std::string& getfn() const { return Ffn; }
  void Setfn(const std::string& v) { Ffn = v; }
  void SetAOName(const std::string& v) { fAOName = v; }
  void Setinfo(const std::string& v) { Finfo = v; }
  const std::string& AOIcon() const { return FAOIcon; }
  void SetAOIcon(const std::string& v) { FAOIcon = v; }

  // The JSON text of the published properties into fn, UTF-8 without a
  // byte-order mark, written whole or not at all (the previous file stays
  // when writing fails). True when the file exists afterwards; errors are
  // logged and give false.
  bool Save();
  // False for a missing file. Otherwise the file's text loaded into this
  // object; true also when the text did not load (that is logged).
  bool Load();

 private:
  std::string fAOName;
  std::string FAOIcon;
  std::string Ffn;
  std::string Finfo;
};

// Every application object, owning them. Never freed.
inline rtl::TObjectList<TAO>* AO = nullptr;

// Unit start-up: row 13 (k.ao).
void kaoInitialization();

}  // namespace k
