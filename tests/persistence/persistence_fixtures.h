// Small object graphs for the persistence tests and the fuzz target: a
// property of every kind the writer and reader know, a list, a dictionary, a
// collection and a nested object.
#pragma once

#include <memory>
#include <string>

#include "pack/bitmap.h"
#include "rtl/collection.h"
#include "rtl/containers.h"
#include "rtl/event.h"
#include "rtl/object.h"
#include "rtl/stringlist.h"
#include "rtl/typeinfo.h"
#include "rtl/types.h"
#include "ui/font.h"

namespace ptest {

enum TMood : uint8_t { mCalm, mGlad, mCross };
RTL_ENUM(TMood, "ptest", mCalm, mGlad, mCross)
using TMoods = rtl::TSet<TMood>;

class TChild : public rtl::TPersistent {
  RTL_CLASS(TChild, rtl::TPersistent)
  std::string FCaption;
  int32_t FCount = 0;
};

class TItem : public rtl::TPersistent {
  RTL_CLASS(TItem, rtl::TPersistent)
  std::string FName;
  int32_t FValue = 0;
  std::unique_ptr<TChild> FInner = std::make_unique<TChild>();
  TChild* Inner() const { return FInner.get(); }
};

class TBigItem : public TItem {
  RTL_CLASS(TBigItem, TItem)
  double FExtra = 0;
};

class TNote : public rtl::TCollectionItem {
  RTL_CLASS(TNote, rtl::TCollectionItem)
  using TCollectionItem::TCollectionItem;
  std::string FText;
  int32_t FWeight = 0;
};

class TFixture : public rtl::TComponent {
  RTL_CLASS(TFixture, rtl::TComponent)
  explicit TFixture(rtl::TComponent* AOwner = nullptr);

  std::string FCaption;
  int32_t FCount = 0;
  int64_t FBig = 0;
  double FRatio = 0;
  bool FEnabled = false;
  TMood FMood = mCalm;
  TMoods FMoods;
  rtl::TAlphaColor FColor = 0;
  rtl::TDateTime FWhen = 0.0;
  char16_t FLetter = u'a';
  rtl::TComponent* FLink = nullptr;
  rtl::TNotifyEvent FOnPing;
  int32_t FPings = 0;

  std::unique_ptr<TChild> FChild = std::make_unique<TChild>();
  std::unique_ptr<rtl::TObjectList<TItem>> FItems = std::make_unique<rtl::TObjectList<TItem>>();
  std::unique_ptr<rtl::TList<std::string>> FNames = std::make_unique<rtl::TList<std::string>>();
  std::unique_ptr<rtl::TList<int32_t>> FNumbers = std::make_unique<rtl::TList<int32_t>>();
  std::unique_ptr<rtl::TList<double>> FValues = std::make_unique<rtl::TList<double>>();
  std::unique_ptr<rtl::TObjectDictionary<std::string, TItem>> FMap =
      std::make_unique<rtl::TObjectDictionary<std::string, TItem>>();
  std::unique_ptr<rtl::TCollection> FNotes =
      std::make_unique<rtl::TCollection>(TNote::StaticClass());
  std::unique_ptr<rtl::TStringList> FLines = std::make_unique<rtl::TStringList>();
  std::unique_ptr<ui::TFont> FFont = std::make_unique<ui::TFont>();
  std::unique_ptr<pack::KBitmap> FPicture = std::make_unique<pack::KBitmap>();

  // A published method for event handlers.
  void Ping(rtl::TObject* Sender);
};

// A tree: nodes hold nodes (for the nesting bound).
class TNode : public rtl::TPersistent {
  RTL_CLASS(TNode, rtl::TPersistent)
  std::string FName;
  std::unique_ptr<rtl::TObjectList<TNode>> FKids = std::make_unique<rtl::TObjectList<TNode>>();
  int Depth() const { return FKids->Count() == 0 ? 1 : 1 + (*FKids)[0]->Depth(); }
};

// A getter that raises in the middle of the object.
class TFaulty : public rtl::TPersistent {
  RTL_CLASS(TFaulty, rtl::TPersistent)
  std::string FA = "a", FC = "c";
};

// Creatable by name, but no persistent object.
class TPlain : public rtl::TObject {
  RTL_CLASS(TPlain, rtl::TObject)
};

// Registers the fixture classes by name (for creation by class name).
void RegisterFixtureClasses();

}  // namespace ptest

RTL_TYPE_NAME(ptest::TMoods, "ptest", "TMoods")
