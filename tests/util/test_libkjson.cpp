// The serializer wrapper and its files, in a temporary folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "fixtures.h"
#include "util/libKJson.h"

namespace {

namespace fs = std::filesystem;
using k::GSZ;
using k::TJSerial;

// Each test runs in its own temporary folder, named by process id and test name, which is removed
// both before and after the test.
class KJsonFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() /
          ("quillon-kjson-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  std::string Path(const std::string& name) const { return (dir / name).string(); }
  static std::string Read(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  static void Write(const std::string& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
  }
  fs::path dir;
};

// SaveObject makes the missing a/b/c folders and writes compact UTF-8 with no mark, which
// StringFromFile reads back unchanged. SaveObjectGetJS writes the indented form and returns the
// same text it saved.
TEST_F(KJsonFiles, SavingCreatesTheFolderChainAndWritesCompactUtf8) {
  fx::TFix fix;
  fix.Title = "caf\xC3\xA9";
  const std::string fn = Path("a/b/c/fix.json");
  ASSERT_TRUE(GSZ->SaveObject(&fix, fn));
  const std::string text = Read(fn);
  EXPECT_EQ(text.substr(0, 2), "{\"");  // no byte-order mark
  EXPECT_EQ(text.find('\n'), std::string::npos);
  EXPECT_NE(text.find("\"Title\":\"caf\xC3\xA9\""), std::string::npos);
  std::string back;
  ASSERT_EQ(k::StringFromFile(back, fn), 0);
  EXPECT_EQ(back, text);
  std::string js;
  ASSERT_TRUE(GSZ->SaveObjectGetJS(&fix, Path("indented.json"), js));
  EXPECT_NE(js.find('\n'), std::string::npos);
  EXPECT_EQ(Read(Path("indented.json")), js);
}

TEST_F(KJsonFiles, AFailedWriteLeavesTheOldFileAndSaysSo) {
  const std::string fn = Path("keep.json");
  Write(fn, "old");
  fs::create_directories(dir / "isdir");
  // Three targets that cannot be written: a folder, a path under /proc that does not exist, and a
  // path that treats a regular file as a folder; each returns -1.
  for (const std::string& target :
       {Path("isdir"), std::string("/proc/self/no/such/file.json"), fn + "/x"}) {
    SCOPED_TRACE(target);
    EXPECT_EQ(k::StringtoFile("new", target), -1);
  }
  fx::TFix fix;
  // A failed SaveObject leaves keep.json as it was and adds nothing beside it, as the loop below
  // checks.
  EXPECT_FALSE(GSZ->SaveObject(&fix, Path("isdir")));
  EXPECT_EQ(Read(fn), "old");
  EXPECT_TRUE(fs::is_directory(dir / "isdir"));
  for (const auto& e : fs::directory_iterator(dir))
    EXPECT_TRUE(e.path().filename() == "keep.json" || e.path().filename() == "isdir") << e.path();
}

// A UTF-8 mark is stripped, text with a UTF-16 mark in either byte order comes back as UTF-8, and
// text with no mark is taken as it is.
TEST_F(KJsonFiles, ReadingDecodesByTheByteOrderMark) {
  struct Row {
    const char* what;
    std::string bytes;
    std::string text;
  };
  const Row rows[] = {
      {"plain UTF-8", "caf\xC3\xA9", "caf\xC3\xA9"},
      {"UTF-8 mark", "\xEF\xBB\xBF{}", "{}"},
      {"UTF-16 LE", std::string("\xFF\xFE{\0\xE9\0}\0", 8), "{\xC3\xA9}"},
      {"UTF-16 BE", std::string("\xFE\xFF\0{\0\xE9\0}", 8), "{\xC3\xA9}"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Write(Path("f"), r.bytes);
    std::string s;
    EXPECT_EQ(k::StringFromFile(s, Path("f")), 0);
    EXPECT_EQ(s, r.text);
  }
  std::string untouched = "same";
  // A missing file returns -1 and leaves the output string as it was.
  EXPECT_EQ(k::StringFromFile(untouched, Path("missing")), -1);
  EXPECT_EQ(untouched, "same");
}

// LoadJSFile drops whitespace outside strings but keeps the double space and the escaped quote
// inside Title; Loadobject fills the object and returns that same compacted text.
TEST_F(KJsonFiles, LoadingIgnoresWhitespaceOutsideStrings) {
  const std::string fn = Path("spread.json");
  Write(fn, "{\n  \"Title\" : \"two  words \\\" and a quote\",\n\t\"Size\" :\r\n 5\n}\n");
  TJSerial serial;
  EXPECT_EQ(serial.LoadJSFile(fn), R"({"Title":"two  words \" and a quote","Size":5})");
  fx::TFix fix;
  EXPECT_EQ(serial.Loadobject(&fix, fn), serial.LoadJSFile(fn));
  EXPECT_EQ(fix.Title, "two  words \" and a quote");
  EXPECT_EQ(fix.Size, 5);
  // A missing file or empty text gives an empty string, while malformed JSON throws
  // EDeserializeError.
  EXPECT_EQ(serial.LoadJSFile(Path("missing")), "");
  EXPECT_EQ(serial.Loadobject(&fix, Path("missing")), "");
  fx::TFix other;
  EXPECT_EQ(serial.LoadobjectJS(&other, " { \"Size\" : 9 } "), R"({"Size":9})");
  EXPECT_EQ(other.Size, 9);
  EXPECT_EQ(serial.LoadobjectJS(&other, ""), "");
  EXPECT_THROW(serial.LoadobjectJS(&other, "{oops"), k::EDeserializeError);
}

TEST(KJson, StringHelpersAndSettings) {
  EXPECT_EQ(TJSerial::Clean(R"(a"b"c")"), "abc");
  EXPECT_EQ(TJSerial::Clean("plain"), "plain");
  fx::TFix fix;
  fix.Title = "\xC3\xA9";
  EXPECT_NE(GSZ->GetJS(&fix).find("\\u00E9"), std::string::npos);
  EXPECT_NE(GSZ->GetJS(&fix).find('\n'), std::string::npos);
  EXPECT_NE(GSZ->GetJSRaw(&fix).find("\xC3\xA9"), std::string::npos);

  TJSerial serial;
  // makeso builds options bound to fix; raising them to public level, or setting the serializer's
  // soLevel to slPublic, makes the public-only Hidden property appear.
  auto opts = serial.makeso(&fix);
  EXPECT_EQ(opts->aObject(), &fix);
  opts->SetLevelPublic(true);
  EXPECT_NE(serial.GetJSRaw(&fix, opts.get()).find("\"Hidden\""), std::string::npos);
  serial.soLevel = k::slPublic;
  EXPECT_NE(serial.GetJSRaw(&fix).find("\"Hidden\""), std::string::npos);
}

}  // namespace
