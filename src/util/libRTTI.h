// Unit libRTTI: TaRTTI lists an object's property names through the RTTI,
// flat or as dotted paths into nested class types, and reads one property as
// text. aRTTI is the process-wide instance (created at the unit's start-up).
#pragma once

#include <memory>
#include <string>

#include "log/liblogtest.h"
#include "rtl/object.h"
#include "rtl/stringlist.h"

namespace k {

class TaRTTI : public rtl::TObject {
  RTL_CLASS(TaRTTI, rtl::TObject)
  tLogTest& wisp() const { return ClassLogger(this); }

  // Every property of the object's class, own first, then inherited; no list
  // when CheckObject is absent or is the lister itself.
  std::unique_ptr<rtl::TStringList> GetProps(const rtl::TObject* CheckObject) const;
  // Published readable properties and the dotted paths into their class
  // types ("Font", "Font.Size"); empty when CheckObject is absent or the lister.
  std::unique_ptr<rtl::TStringList> GetPropsR(const rtl::TObject* CheckObject) const;
  // The value's text (TValue.ToString); empty when the object is absent, is
  // the lister, or has no readable property of that name.
  std::string GetPropVal(const rtl::TObject* aobject, const std::string& aPropname) const;

 private:
  void DoObj(const rtl::TObject* obj, rtl::TStringList& list) const;
  void DoType(rtl::TClass type, const std::string& prefix, rtl::TStringList& list,
              std::vector<rtl::TClass>& path) const;
};

inline TaRTTI* aRTTI = nullptr;

void libRTTIInitialization();

}  // namespace k
