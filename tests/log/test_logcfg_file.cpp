// The logging configuration on disk: loading switches classes, saving writes
// the configuration through the serializer wrapper.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "log/liblogtest.h"

namespace {

namespace fs = std::filesystem;
using k::tLogCFG;

// Gives each test an empty temporary folder named after the process id, with a config file path
// inside it that tests write, load and read back. TearDown removes the folder and everything in
// it.
class LogConfigFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("quillon-logcfg-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    file = (dir / "wisp.json").string();
  }
  void TearDown() override { fs::remove_all(dir); }
  // Binary mode keeps the bytes written and read exactly those of the strings, so saved text can
  // be compared character for character.
  void Write(const std::string& text) { std::ofstream(file, std::ios::binary) << text; }
  std::string Read() const {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  fs::path dir;
  std::string file;
};

// Asking for a class that is not in the configuration adds it enabled and marked AutoCreated.
// Saving writes every member on one line without spaces, including each class's lower-case name
// and the loaded flag.
TEST_F(LogConfigFile, SavingAFreshConfigurationWritesOneLine) {
  tLogCFG cfg;
  cfg.SetFn(file);
  cfg.GetClass("TWatch");
  ASSERT_TRUE(cfg.Save());
  EXPECT_EQ(
      Read(),
      R"({"server":"","profile":"","Enabled":false,"WatchesEnabled":false,"port":0,"classes":[{"enable":true,)"
      R"("OwnerClass":"TWatch","OwnerClassLC":"twatch","AutoCreated":true}],"loaded":false})");
}

// Top-level member names match in any case (SERVER, ENABLED), and unknown members are ignored. A
// class entry without AutoCreated reads it as false.
TEST_F(LogConfigFile, LoadingReadsMembersWithoutRegardToCaseButClassesOnlyExactly) {
  Write(
      "{\n  \"SERVER\": \"tcp://h:1\", \"ENABLED\": true, \"port\": 5,\n"
      "  \"classes\": [ {\"enable\": false, \"OwnerClass\": \"TFoo\"},\n"
      "               {\"enable\": true, \"OwnerClass\": \"TBar\", \"AutoCreated\": true} ],\n"
      "  \"loaded\": false, \"Unknown\": 1 }\n");
  tLogCFG cfg;
  cfg.SetFn(file);
  ASSERT_TRUE(cfg.Load());
  EXPECT_TRUE(cfg.loaded());
  EXPECT_EQ(cfg.server(), "tcp://h:1");
  EXPECT_TRUE(cfg.Enabled());
  EXPECT_EQ(cfg.port(), 5);
  k::tLogClassCFG* foo = nullptr;
  ASSERT_TRUE(cfg.dic().TryGetValue("TFoo", foo));
  EXPECT_FALSE(foo->enable());
  EXPECT_FALSE(foo->AutoCreated());
  k::tLogClassCFG* bar = nullptr;
  ASSERT_TRUE(cfg.dic().TryGetValue("TBar", bar));
  // AutoCreated is written by Save but not taken from the file, so TBar stays false although the
  // file says true.
  EXPECT_FALSE(bar->AutoCreated());  // read-only members are not read

  // A class list named "Classes" with a capital C is not read. TBaz therefore keeps the enabled
  // state GetClass gave it before the load.
  Write(R"({"Classes":[{"enable":false,"OwnerClass":"TBaz"}]})");
  tLogCFG other;
  other.SetFn(file);
  other.GetClass("TBaz");
  ASSERT_TRUE(other.Load());
  EXPECT_TRUE(other.GetClass("TBaz")->enable());
}

// A syntax error, a class named twice, or a class list that is not an array each make Load return
// false and leave loaded false. A file that does not exist also gives false.
TEST_F(LogConfigFile, BadFilesLoadNothingAndSayFalse) {
  struct Row {
    const char* what;
    const char* text;
  };
  const Row rows[] = {
      {"not JSON", "{\"classes\": [ oops"},
      {"the same class twice", R"({"classes":[{"OwnerClass":"TDup"},{"OwnerClass":"TDup"}]})"},
      {"classes is no array", R"({"classes":{"OwnerClass":"TDup"}})"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Write(r.text);
    tLogCFG cfg;
    cfg.SetFn(file);
    EXPECT_FALSE(cfg.Load());
    EXPECT_FALSE(cfg.loaded());
  }
  tLogCFG missing;
  missing.SetFn((dir / "none.json").string());
  EXPECT_FALSE(missing.Load());
}

// Puts back what a test changes of the process's own configuration oLog: its
// file name, its loaded flag, its class list and its entries by name.
class TProcessConfig {
 public:
  // The constructor copies the pointers held by the global configuration's list and dictionary.
  // fFn and fLoaded are already taken by their member initialisers before the body runs.
  explicit TProcessConfig(const std::string& missingFile) : fMissing(missingFile) {
    for (k::tLogClassCFG* e : *k::oLog->classes()) fClasses.push_back(e);
    for (auto& [name, e] : k::oLog->dic()) fEntries.emplace_back(name, e);
  }
  ~TProcessConfig() {
    // The loaded flag is cleared by loading a file that does not exist, which fails. That is why a
    // path that stays missing is kept.
    if (!fLoaded) {
      k::oLog->SetFn(fMissing);
      k::oLog->Load();  // fails, and so clears the flag
    }
    k::oLog->SetFn(fFn);
    // The saved pointers are added back in their old order, and the dictionary is rebuilt with the
    // same names.
    k::oLog->classes()->Clear();  // the list does not own its entries
    for (k::tLogClassCFG* e : fClasses) k::oLog->classes()->Add(e);
    k::oLog->dic().Clear();
    for (auto& [name, e] : fEntries) k::oLog->dic().Add(name, e);
  }

 private:
  std::string fMissing;
  std::string fFn = k::oLog->fn();
  bool fLoaded = k::oLog->loaded();
  std::vector<k::tLogClassCFG*> fClasses;
  std::vector<std::pair<std::string, k::tLogClassCFG*>> fEntries;
};

TEST_F(LogConfigFile, AClassSwitchedOffInTheFileIsSilentFromItsFirstLine) {
  // Names of their own in each run: a class's logger, once made, stays.
  static int run = 0;
  // The counter value becomes part of both class names.
  const std::string n = std::to_string(++run);
  TProcessConfig restore((dir / "none.json").string());
  Write(R"({"classes":[{"enable":false,"OwnerClass":"TSilencedByFile)" + n + R"("}]})");
  k::oLog->SetFn(file);
  ASSERT_TRUE(k::oLog->Load());
  // A class named in the file takes enable false from the loaded configuration. A class missing
  // from the file gets a new entry that is enabled.
  EXPECT_FALSE(k::wispCFG("TSilencedByFile" + n).getenabled());
  EXPECT_TRUE(k::wispCFG("TNotInTheFile" + n).getenabled());

  // Saving afterwards writes every class that asked for a logger.
  ASSERT_TRUE(k::oLog->Save());
  const std::string text = Read();
  // The class from the file is written with AutoCreated false and the one made on request with
  // AutoCreated true. This shows which entries came from where.
  EXPECT_NE(text.find(R"({"enable":false,"OwnerClass":"TSilencedByFile)" + n +
                      R"(","OwnerClassLC":"tsilencedbyfile)" + n + R"(","AutoCreated":false})"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find(R"("OwnerClass":"TNotInTheFile)" + n + R"(","OwnerClassLC":"tnotinthefile)" +
                      n + R"(","AutoCreated":true)"),
            std::string::npos)
      << text;
  // After the successful Load, the loaded flag is true and Save writes it as well.
  EXPECT_NE(text.find(R"("loaded":true)"), std::string::npos);
}

}  // namespace
