/*
 * Registers the fixture types' properties with the runtime type system under "fx", and gives each
 * TFix its own font and item list. TFix's registration attaches serializer attributes to single
 * properties: Secret is excluded, Renamed gets another JSON name and Commented a note. Commented
 * is also listed a second time as Hidden, at public rather than published level.
 */
#include "fixtures.h"

#include "rtl/jsonattributes.h"
#include "rtl/rttibuilder.h"

namespace fx {

RTL_REGISTER(TFont, "fx") { b.property("Family", &TFont::Family).property("Size", &TFont::Size); }
RTL_REGISTER(TItem, "fx") { b.property("Name", &TItem::Name).property("Qty", &TItem::Qty); }
// Next has TNode's own type, so registering it must cope with a type that refers to itself.
RTL_REGISTER(TNode, "fx") { b.property("Next", &TNode::Next).property("Tag", &TNode::Tag); }

// Font and Items start non-null; Tags has no initializer, so its pointer starts null.
TFix::TFix()
    : fFont(std::make_unique<TFont>()), fItems(std::make_unique<rtl::TObjectList<TItem>>()) {}

RTL_REGISTER(TFix, "fx") {
  b.property("Enabled", &TFix::Enabled)
      .property("Title", &TFix::Title)
      .property("Size", &TFix::Size)
      .property("Ratio", &TFix::Ratio)
      .property("When", &TFix::When)
      .property("Shade", &TFix::Shade)
      .property("Shades", &TFix::Shades)
      .property("Font", &TFix::GetFont, &TFix::SetFont)
      .property("Other", &TFix::Other)
      .property("Items", &TFix::GetItems, &TFix::SetItems)
      .property("Tags", &TFix::GetTags, &TFix::SetTags)
      .property("Spot", &TFix::Spot)
      .property("Id", &TFix::Id)
      .property("Numbers", &TFix::Numbers)
      .property("Wrapped", &TFix::Wrapped)
      .property("OnChange", &TFix::OnChange)
      .property("Secret", &TFix::Secret)
      .attribute<rtl::TNoSerializeAttribute>()
      .property("Renamed", &TFix::Renamed)
      .attribute<rtl::TJsonNameAttribute>("renamed_member")
      .property("Commented", &TFix::Commented)
      .attribute<rtl::TJsonCommentAttribute>("a note")
      .property("Hidden", &TFix::Commented)
      .as_public();
}

}  // namespace fx
