// Objects for the utility tests: nested objects, an object list, a string
// list, records, a GUID, arrays, an event and serializer attributes.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "rtl/containers.h"
#include "rtl/guid.h"
#include "rtl/object.h"
#include "rtl/types.h"
#include "rtl/value.h"
#include "util/LibK.h"

namespace fx {

enum TShade : uint8_t { shLight, shMedium, shDark };
RTL_ENUM(TShade, "fx", shLight, shMedium, shDark)

struct TSpot {
  int32_t X = 0;
  int32_t m = 0;  // excluded by default (ExFields)
  std::string Label;
};
RTL_RECORD(TSpot, "fx", b.field("X", &TSpot::X).field("m", &TSpot::m).field("Label", &TSpot::Label))

struct TKArrayInt {
  std::vector<int32_t> fArray;
};
RTL_RECORD(TKArrayInt, "fx", b.field("fArray", &TKArrayInt::fArray))

class TFont : public rtl::TPersistent {
  RTL_CLASS(TFont, rtl::TPersistent)
  std::string Family = "Sans";
  int32_t Size = 10;
};

class TItem : public rtl::TPersistent {
  RTL_CLASS(TItem, rtl::TPersistent)
  std::string Name;
  int32_t Qty = 0;
};

// A class type that holds its own type (a cycle in the declared types).
class TNode : public rtl::TPersistent {
  RTL_CLASS(TNode, rtl::TPersistent)
  TNode* Next = nullptr;
  int32_t Tag = 0;
};

class TFix : public rtl::TPersistent {
  RTL_CLASS(TFix, rtl::TPersistent)
  TFix();
  bool Enabled = false;
  std::string Title;
  int32_t Size = 0;
  double Ratio = 0;
  rtl::TDateTime When{0};
  TShade Shade = shLight;
  rtl::TSet<TShade> Shades;
  TSpot Spot;
  rtl::TGUID Id;
  std::vector<int32_t> Numbers;
  TKArrayInt Wrapped;
  rtl::TNotifyEvent OnChange;
  std::string Secret = "hidden";
  std::string Renamed = "r";
  std::string Commented = "c";

  TFont* GetFont() const { return fFont.get(); }
  void SetFont(TFont* f) { fFont.reset(f); }
  TFont* Other = nullptr;  // a second reference, not owned
  rtl::TObjectList<TItem>* GetItems() const { return fItems.get(); }
  void SetItems(rtl::TObjectList<TItem>* l) { fItems.reset(l); }
  k::TKListString* GetTags() const { return fTags.get(); }
  void SetTags(k::TKListString* l) { fTags.reset(l); }

 private:
  std::unique_ptr<TFont> fFont;
  std::unique_ptr<rtl::TObjectList<TItem>> fItems;
  std::unique_ptr<k::TKListString> fTags;
};

}  // namespace fx
