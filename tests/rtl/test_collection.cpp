/*
 * Checks how TCollection creates items of its item class, keeps each item's Index and ID, owns and
 * frees them, rebuilds them on Assign, and refuses an item class that is not a collection item.
 * TNoteItem is the registered item class, with two properties that Assign must carry over.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "rtl/collection.h"
#include "rtl/exceptions.h"
#include "rtl/rttibuilder.h"

namespace {

class TNoteItem : public rtl::TCollectionItem {
  RTL_CLASS(TNoteItem, rtl::TCollectionItem)
  using TCollectionItem::TCollectionItem;
  std::string FText;
  int32_t FWeight = 0;
};

RTL_REGISTER(TNoteItem, "test.collection") {
  b.property("Text", &TNoteItem::FText).property("Weight", &TNoteItem::FWeight);
}

TEST(Collection, AddIndexDeleteAndOwnership) {
  rtl::TCollection c(TNoteItem::StaticClass());
  auto* a = static_cast<TNoteItem*>(c.Add());
  auto* b = static_cast<TNoteItem*>(c.Add());
  ASSERT_EQ(c.Count(), 2);
  EXPECT_EQ(a->ClassName(), "TNoteItem");
  EXPECT_EQ(a->Collection(), &c);
  EXPECT_EQ(a->Index(), 0);
  EXPECT_EQ(b->Index(), 1);
  EXPECT_EQ(b->ID(), 1);
  EXPECT_EQ(c.FindItemID(1), b);
  // Delete(0) frees a, and b moves down to index 0 while keeping its ID.
  c.Delete(0);
  ASSERT_EQ(c.Count(), 1);
  EXPECT_EQ(b->Index(), 0);
  delete b;  // an item freed first leaves its collection
  EXPECT_EQ(c.Count(), 0);
  EXPECT_THROW(c.Items(0), rtl::EListError);
}

TEST(Collection, ItemWithoutCollectionJoinsLater) {
  auto item = std::make_unique<TNoteItem>();
  EXPECT_EQ(item->Collection(), nullptr);
  EXPECT_EQ(item->Index(), -1);
  rtl::TCollection c(TNoteItem::StaticClass());
  // SetCollection adds the item to c, which then owns it.
  item->SetCollection(&c);
  EXPECT_EQ(c.Count(), 1);
  item.release();  // the collection owns it now
}

TEST(Collection, AssignCopiesItemsAndTheirProperties) {
  rtl::TCollection src(TNoteItem::StaticClass());
  auto* a = static_cast<TNoteItem*>(src.Add());
  a->FText = "one";
  a->FWeight = 7;
  rtl::TCollection dst(TNoteItem::StaticClass());
  dst.Add();
  dst.Add();
  // Assign drops dst's two items and creates new ones that copy the source items' properties.
  dst.Assign(&src);
  ASSERT_EQ(dst.Count(), 1);
  auto* copy = static_cast<TNoteItem*>(dst.Items(0));
  EXPECT_NE(copy, a);
  EXPECT_EQ(copy->FText, "one");
  EXPECT_EQ(copy->FWeight, 7);
}

TEST(Collection, ItemClassThatIsNoItemCannotAdd) {
  rtl::TCollection c(rtl::TPersistent::StaticClass());
  EXPECT_THROW(c.Add(), rtl::EInvalidOperation);
  EXPECT_EQ(c.Count(), 0);
}

}  // namespace
