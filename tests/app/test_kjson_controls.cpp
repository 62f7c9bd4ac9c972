// The JSON operations registry on controls: an item of a control carries its
// name, its parent's and its owner's; any other component does not.
#include <gtest/gtest.h>

#include "json/k.json.h"
#include "ui/layouts.h"

using namespace k;

TEST(KJItem, IsCompForControlsOnly) {
  ui::TLayout parent;
  parent.SetName("Parent1");
  rtl::TComponent owner;
  owner.SetName("Owner1");
  auto* control = new ui::TLayout(&owner);
  control->SetName("Box");
  control->SetParent(&parent);
  rtl::TComponent plain(&owner);
  plain.SetName("Plain");
  struct Row {
    rtl::TObject* object;
    std::string name;
    bool comp;
    std::string expectedName, parentName, ownerName;
  } rows[] = {
      {control, "", true, "Box", "Parent1", "Owner1"},
      {control, "given", true, "given", "Parent1", "Owner1"},
      {&plain, "", false, "", "", ""},
  };
  for (const auto& r : rows) {
    tKJOps ops;
    tKJItem* item = ops.AddItem("{}", r.object, r.name);
    EXPECT_EQ(item->FIsComp, r.comp) << r.expectedName;
    EXPECT_EQ(item->Fname, r.expectedName);
    EXPECT_EQ(item->FParentName, r.parentName);
    EXPECT_EQ(item->FownerName, r.ownerName);
    EXPECT_EQ(item->FKJO, &ops);
  }
  control->SetParent(nullptr);
}
