/*
 * Describes each fixture class's published properties to the runtime type system, so the
 * persistence writer and reader can list and reach them by name. Each RTL_REGISTER block chains
 * plain properties, read-only sub-objects reached through getters and, for TFixture, a write-only
 * property and a published method. RegisterFixtureClasses then registers every class by name, so
 * it can be created from its class name; the tests call it in their setup.
 */
#include "persistence_fixtures.h"

#include "rtl/exceptions.h"
#include "rtl/rttibuilder.h"

namespace ptest {

RTL_REGISTER(TChild, "ptest") {
  b.property("Caption", &TChild::FCaption).property("Count", &TChild::FCount);
}

// Inner has no setter, so the object can only be reached as the existing TChild that the item
// owns.
RTL_REGISTER(TItem, "ptest") {
  b.property("Name", &TItem::FName)
      .property("Value", &TItem::FValue)
      .readonly("Inner", &TItem::Inner);
}

RTL_REGISTER(TBigItem, "ptest") { b.property("Extra", &TBigItem::FExtra); }

RTL_REGISTER(TNote, "ptest") {
  b.property("Text", &TNote::FText).property("Weight", &TNote::FWeight);
}

// Every kind of property appears here, and several names start with a lower-case letter.
RTL_REGISTER(TFixture, "ptest") {
  using F = TFixture;
  // Declared out of name order on purpose.
  b.property("enabled", &F::FEnabled)
      .property("Caption", &F::FCaption)
      .property("color", &F::FColor)
      .property("Count", &F::FCount)
      .property("Big", &F::FBig)
      .property("Ratio", &F::FRatio)
      .property("Mood", &F::FMood)
      .property("Moods", &F::FMoods)
      .property("When", &F::FWhen)
      .property("Letter", &F::FLetter)
      .property("Link", &F::FLink)
      .property("OnPing", &F::FOnPing)
      .readonly("Child", [](F& f) { return f.FChild.get(); })
      .readonly("Items", [](F& f) { return f.FItems.get(); })
      .readonly("Names", [](F& f) { return f.FNames.get(); })
      .readonly("Numbers", [](F& f) { return f.FNumbers.get(); })
      .readonly("Values", [](F& f) { return f.FValues.get(); })
      .readonly("Map", [](F& f) { return f.FMap.get(); })
      .readonly("Notes", [](F& f) { return f.FNotes.get(); })
      .readonly("Lines", [](F& f) { return f.FLines.get(); })
      .readonly("Font", [](F& f) { return f.FFont.get(); })
      .readonly("Picture", [](F& f) { return f.FPicture.get(); })
      .writeonly("Secret", [](F& f, int32_t v) { f.FPings = v; });
  // Ping is published so an event property such as OnPing can refer to a handler by its name.
  b.method<&F::Ping>("Ping");
}

RTL_REGISTER(TNode, "ptest") {
  b.property("Name", &TNode::FName).readonly("Kids", [](TNode& n) { return n.FKids.get(); });
}

// B's getter always throws EConvertError, so a save of this object fails after A and before C. The
// facade tests expect the output to stop right after "A".
RTL_REGISTER(TFaulty, "ptest") {
  b.property("A", &TFaulty::FA)
      .readonly("B", [](TFaulty&) -> std::string { throw rtl::EConvertError("getter failed"); })
      .property("C", &TFaulty::FC);
}

// No published properties.
RTL_REGISTER(TPlain, "ptest") {}

TFixture::TFixture(rtl::TComponent* AOwner) : rtl::TComponent(AOwner) {}

void TFixture::Ping(rtl::TObject*) { ++FPings; }

void RegisterFixtureClasses() {
  rtl::RegisterClass<TChild>();
  rtl::RegisterClass<TItem>();
  rtl::RegisterClass<TBigItem>();
  rtl::RegisterClass<TNote>();
  rtl::RegisterClass<TFixture>();
  rtl::RegisterClass<TNode>();
  rtl::RegisterClass<TFaulty>();
  rtl::RegisterClass<TPlain>();
}

}  // namespace ptest
