// Application objects: names, registration, Save and Load through files.
#include <gtest/gtest.h>

#include "ajo/k.ao.h"
#include "json/k.json.h"
#include "rtl/exceptions.h"
#include "rtl/files.h"
#include "rtl/rtti.h"
#include "rtl/rttibuilder.h"

using namespace k;

namespace aotest {

// FCreated counts AfterCreate calls. FFail makes the Count getter throw, which makes a Save fail.
class TSettings : public TAO {
  RTL_CLASS(TSettings, TAO)
  std::string FColour = "blue";
  int32_t FCount = 3;
  int32_t FCreated = 0;
  bool FFail = false;
  void AfterCreate() override { ++FCreated; }
  int32_t GetCount() const {
    if (FFail) throw rtl::EConvertError("cannot read Count");
    return FCount;
  }
};

RTL_REGISTER(TSettings, "aotest") {
  // Count is read through GetCount and written straight to FCount.
  b.property("Colour", &TSettings::FColour)
      .property("Count", &TSettings::GetCount, &TSettings::FCount);
}

}  // namespace aotest

using aotest::TSettings;

namespace {

struct AOTest : ::testing::Test {
  std::string dir;
  void SetUp() override {
    char tmpl[] = "/tmp/ao-XXXXXX";
    // mkdtemp makes a unique empty folder for each test, removed again in TearDown.
    dir = mkdtemp(tmpl);
  }
  void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }
  std::string Read(const std::string& fn) { return rtl::TFile::ReadAllText(fn); }
};

}  // namespace

TEST_F(AOTest, NewObjectsShowFallbacksAndJoinAO) {
  ASSERT_NE(AO, nullptr);
  auto* plain = new TAO();
  // A new TAO joins AO at the end.
  EXPECT_EQ(AO->Last(), plain);
  // An unnamed object shows its class in brackets, and empty info shows as "()".
  EXPECT_EQ(plain->GetAOName(), "(TAO)");
  EXPECT_EQ(plain->GetInfo(), "()");
  plain->SetAOName("Mine");
  plain->Setinfo("about");
  EXPECT_EQ(plain->GetAOName(), "Mine");
  EXPECT_EQ(plain->GetInfo(), "about");

  TSettings* s = TAO::Create<TSettings>();
  EXPECT_EQ(AO->Last(), s);
  EXPECT_EQ(s->FCreated, 1);
  EXPECT_EQ(s->GetAOName(), "(TSettings)");
  EXPECT_EQ(rtl::FindClass("TSettings"), TSettings::StaticClass());
  TAO::Create<TSettings>()->AfterConstruction();  // registering twice is allowed
}

TEST_F(AOTest, ADestroyedObjectLeavesAO) {
  const int before = AO->Count();
  auto* s = TAO::Create<TSettings>();
  s->Setfn(dir + "/s.json");
  ASSERT_TRUE(s->Save());
  EXPECT_EQ(AO->Count(), before + 1);
  // Deleting the object itself takes it out of AO.
  delete s;
  EXPECT_EQ(AO->Count(), before);
  EXPECT_LT(AO->IndexOf(s), 0);
  auto* t = TAO::Create<TSettings>();
  AO->Delete(AO->IndexOf(t));  // AO owns it: freed, and out
  EXPECT_EQ(AO->Count(), before);
}

TEST_F(AOTest, SaveWritesUtf8WithoutMarkAndLoadReadsItBack) {
  auto* s = TAO::Create<TSettings>();
  s->FColour = "grün";
  s->FCount = 42;
  s->Setfn(dir + "/settings.json");
  ASSERT_TRUE(s->Save());
  const rtl::TBytes bytes = rtl::TFile::ReadAllBytes(s->getfn());
  ASSERT_FALSE(bytes.empty());
  // The file starts with '{', so no byte-order mark precedes the UTF-8 text.
  EXPECT_EQ(bytes[0], '{');
  const std::string text = Read(s->getfn());
  // The fallback name and info are saved as displayed.
  EXPECT_NE(text.find("\"AOName\":\"(TSettings)\""), std::string::npos) << text;
  EXPECT_NE(text.find("\"info\":\"()\""), std::string::npos) << text;

  auto* t = TAO::Create<TSettings>();
  t->Setfn(s->getfn());
  ASSERT_TRUE(t->Load());
  EXPECT_EQ(t->FColour, "grün");
  EXPECT_EQ(t->FCount, 42);
  // The saved name was the displayed one.
  t->SetAOName("");
  // Load restores the name from the file, so the emptied name returns as "(TSettings)".
  ASSERT_TRUE(t->Load());
  EXPECT_EQ(t->GetAOName(), "(TSettings)");
  EXPECT_EQ(t->GetInfo(), "()");
}

TEST_F(AOTest, FailuresAndTheirResults) {
  struct Row {
    const char* name;
    std::string fn;
    std::string content;  // written before Load when not empty
    bool save, load;
  } rows[] = {
      {"empty name", "", "", false, false},
      {"missing folder", "/nonexistent-folder/x.json", "", false, false},
      {"missing file loads nothing", "missing.json", "", true, false},
      {"broken JSON still loads", "broken.json", "{\"Count\":", true, true},
      {"not JSON still loads", "words.json", "just words", true, true},
  };
  // Save fails for an empty name or a missing folder. Load gives false for a missing file and true
  // for broken or non-JSON text. In every row FCount keeps the 5 set just before Load.
  for (const auto& r : rows) {
    auto* s = TAO::Create<TSettings>();
    // Relative names go under the test folder, while empty and absolute names stay as given.
    const std::string fn = r.fn.empty() || r.fn[0] == '/' ? r.fn : dir + "/" + r.fn;
    s->Setfn(fn);
    if (r.save) {
      EXPECT_TRUE(s->Save()) << r.name;
      // The missing-file row deletes what Save just wrote.
      if (r.content.empty()) std::remove(fn.c_str());
    } else {
      EXPECT_FALSE(s->Save()) << r.name;
    }
    if (!r.content.empty()) rtl::TFile::WriteAllText(fn, r.content);
    s->FCount = 5;
    EXPECT_EQ(s->Load(), r.load) << r.name;
    EXPECT_EQ(s->FCount, 5) << r.name;
  }
}

TEST_F(AOTest, AFailedSaveLeavesThePreviousFile) {
  auto* s = TAO::Create<TSettings>();
  s->Setfn(dir + "/keep.json");
  ASSERT_TRUE(s->Save());
  const std::string before = Read(s->getfn());
  s->FCount = 99;
  s->FFail = true;
  // GetCount throwing during Save makes it return false. The old file stays, and no temporary file
  // remains beside it.
  EXPECT_FALSE(s->Save());
  EXPECT_EQ(Read(s->getfn()), before);
  EXPECT_EQ(rtl::TDirectory::GetFiles(dir).size(), 1u) << "no temporary file left";
}

TEST_F(AOTest, AUtf16FileWithMarkLoads) {
  auto* s = TAO::Create<TSettings>();
  s->Setfn(dir + "/utf16.json");
  const std::string json = "{\"Colour\":\"rot\",\"Count\":8}";
  std::string bytes = "\xFF\xFE";
  // Each ASCII character followed by a zero byte gives UTF-16 little-endian text after the FF FE
  // mark.
  for (char c : json) bytes += std::string{c, '\0'};
  rtl::WriteFileAtomically(s->getfn(), bytes);
  ASSERT_TRUE(s->Load());
  EXPECT_EQ(s->FColour, "rot");
  EXPECT_EQ(s->FCount, 8);
}
