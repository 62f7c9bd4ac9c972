// Files, folders, paths, byte-order marks and the executable's path, on real
// files in a temporary folder.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "rtl/files.h"

using namespace rtl;

namespace {

class FilesInTempDir : public ::testing::Test {
 protected:
  void SetUp() override { dir = TPath::CreateTempDirectory("files"); }
  void TearDown() override { TDirectory::Delete(dir, true); }
  std::string Path(const std::string& name) const { return PathCombine(dir, name); }
  std::string dir;
};

std::string Str(const TBytes& b) { return std::string(b.begin(), b.end()); }

}  // namespace

TEST(FilePaths, Parts) {
  const struct {
    const char* name;
    const char* path;
    const char* dir;
    const char* file;
    const char* ext;
  } rows[] = {
      {"/a/b/c.txt", "/a/b/", "/a/b", "c.txt", ".txt"},
      {"/c.txt", "/", "/", "c.txt", ".txt"},
      {"c.txt", "", "", "c.txt", ".txt"},
      {"/a/b/", "/a/b/", "/a/b", "", ""},
      {"a.tar.gz", "", "", "a.tar.gz", ".gz"},
      {"/x.d/file", "/x.d/", "/x.d", "file", ""},
      {"/home/.bashrc", "/home/", "/home", ".bashrc", ".bashrc"},
      {"a//b", "a//", "a//", "b", ""},
      {"", "", "", "", ""},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(ExtractFilePath(r.name), r.path) << r.name;
    EXPECT_EQ(ExtractFileDir(r.name), r.dir) << r.name;
    EXPECT_EQ(ExtractFileName(r.name), r.file) << r.name;
    EXPECT_EQ(ExtractFileExt(r.name), r.ext) << r.name;
  }
}

TEST(FilePaths, ChangeExtensionAndDelimiters) {
  EXPECT_EQ(ChangeFileExt("/a/b.txt", ".json"), "/a/b.json");
  EXPECT_EQ(ChangeFileExt("/a.d/b", ".json"), "/a.d/b.json");
  EXPECT_EQ(ChangeFileExt("b.tar.gz", ""), "b.tar");
  EXPECT_EQ(TPath::GetFileNameWithoutExtension("/opt/wisp/wisp.json"), "wisp");
  EXPECT_EQ(IncludeTrailingPathDelimiter("/a"), "/a/");
  EXPECT_EQ(IncludeTrailingPathDelimiter("/a/"), "/a/");
  EXPECT_EQ(IncludeTrailingPathDelimiter(""), "/");
  EXPECT_EQ(ExcludeTrailingPathDelimiter("/a/"), "/a");
  EXPECT_EQ(ExcludeTrailingPathDelimiter("/a"), "/a");
  EXPECT_EQ(ExcludeTrailingPathDelimiter("/"), "/");
}

TEST(FilePaths, CombineWithExactlyOneSeparator) {
  const struct {
    const char* a;
    const char* b;
    const char* want;
  } rows[] = {
      {"/opt/app", "wisp", "/opt/app/wisp"},
      {"/opt/app/", "wisp", "/opt/app/wisp"},
      {"/opt/app", "/wisp", "/opt/app/wisp"},
      {"/opt/app//", "//wisp", "/opt/app/wisp"},
      {"/", "wisp", "/wisp"},
      {"", "wisp", "wisp"},
      {"/opt", "", "/opt"},
      {"rel", "x/y.json", "rel/x/y.json"},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(PathCombine(r.a, r.b), r.want) << r.a << " + " << r.b;
    EXPECT_EQ(TPath::Combine(r.a, r.b), r.want);
  }
  EXPECT_EQ(TPath::Combine("/opt/app/", "/wisp/", "wisp.json"), "/opt/app/wisp/wisp.json");
}

TEST(FileProgram, ExecutablePath) {
  std::string exe = GetExecutablePath();
  ASSERT_FALSE(exe.empty());
  EXPECT_EQ(exe.front(), '/');
  EXPECT_TRUE(FileExists(exe));
  EXPECT_EQ(access(exe.c_str(), X_OK), 0);
  EXPECT_EQ(GetExecutableDir(), ExtractFileDir(exe));
  EXPECT_TRUE(DirectoryExists(GetExecutableDir()));
  EXPECT_EQ(PathCombine(GetExecutableDir(), ExtractFileName(exe)), exe);
  EXPECT_EQ(ParamStr(0), exe);
  EXPECT_GE(ParamCount(), 0);
  EXPECT_EQ(ParamStr(ParamCount() + 1), "");
}

TEST_F(FilesInTempDir, ExistsForFilesAndFolders) {
  std::string f = Path("f.txt");
  EXPECT_FALSE(FileExists(f));
  TFile::WriteAllText(f, "x");
  EXPECT_TRUE(FileExists(f));
  EXPECT_TRUE(TFile::Exists(f));
  EXPECT_FALSE(DirectoryExists(f));
  EXPECT_TRUE(DirectoryExists(dir));
  EXPECT_FALSE(FileExists(dir));
  EXPECT_FALSE(FileExists(""));
  EXPECT_FALSE(DirectoryExists(""));
}

TEST_F(FilesInTempDir, ForceDirectoriesCreatesEveryMissingParent) {
  std::string deep = Path("a/b/c/d");
  EXPECT_TRUE(ForceDirectories(deep));
  EXPECT_TRUE(DirectoryExists(deep));
  EXPECT_TRUE(ForceDirectories(deep + "/"));  // already there
  EXPECT_FALSE(ForceDirectories(""));
  TFile::WriteAllText(Path("file"), "");
  EXPECT_FALSE(ForceDirectories(Path("file/sub")));
  TDirectory::CreateDirectory(Path("x/y"));
  EXPECT_TRUE(TDirectory::Exists(Path("x/y")));
  EXPECT_THROW(TDirectory::CreateDirectory(Path("file/sub")), EInOutError);
}

TEST_F(FilesInTempDir, DeleteAndRename) {
  std::string a = Path("a.txt"), b = Path("b.txt");
  TFile::WriteAllText(a, "A");
  TFile::WriteAllText(b, "B");
  EXPECT_TRUE(RenameFile(a, b));
  EXPECT_FALSE(FileExists(a));
  EXPECT_EQ(TFile::ReadAllText(b), "A");
  EXPECT_FALSE(RenameFile(a, b));
  EXPECT_TRUE(DeleteFile(b));
  EXPECT_FALSE(DeleteFile(b));
  EXPECT_FALSE(DeleteFile(dir));
  EXPECT_TRUE(DirectoryExists(dir));
}

TEST_F(FilesInTempDir, ReadAllTextDetectsByteOrderMarks) {
  const std::string want = "A\xC3\xA9\xF0\x9F\x98\x80";  // A, e-acute, a supplementary character
  const struct {
    const char* name;
    TBytes bytes;
  } rows[] = {
      {"none", {'A', 0xC3, 0xA9, 0xF0, 0x9F, 0x98, 0x80}},
      {"utf8", {0xEF, 0xBB, 0xBF, 'A', 0xC3, 0xA9, 0xF0, 0x9F, 0x98, 0x80}},
      {"utf16le", {0xFF, 0xFE, 'A', 0, 0xE9, 0, 0x3D, 0xD8, 0x00, 0xDE}},
      {"utf16be", {0xFE, 0xFF, 0, 'A', 0, 0xE9, 0xD8, 0x3D, 0xDE, 0x00}},
  };
  for (const auto& r : rows) {
    std::string fn = Path(r.name);
    TFile::WriteAllBytes(fn, r.bytes);
    EXPECT_EQ(TFile::ReadAllText(fn), want) << r.name;
  }
}

TEST(FileEncoding, MalformedUtf16) {
  // Lone surrogate, then an odd last byte.
  EXPECT_EQ(DecodeText(std::string("\xFF\xFE\x00\xD8" "A\x00" "B", 7)), "\xEF\xBF\xBD" "A\xEF\xBF\xBD");
  EXPECT_EQ(DecodeText(std::string("\xFF\xFE", 2)), "");
  EXPECT_EQ(DecodeText("\xEF\xBB\xBF"), "");
  EXPECT_EQ(DecodeText(std::string("\xEF\xBB", 2)), std::string("\xEF\xBB", 2));
}

TEST_F(FilesInTempDir, WriteAllTextHasNoByteOrderMarkAndReplaces) {
  std::string fn = Path("t.json");
  TFile::WriteAllText(fn, "a long first content");
  TFile::WriteAllText(fn, "{\"\xC3\xA9\":1}");
  EXPECT_EQ(Str(TFile::ReadAllBytes(fn)), "{\"\xC3\xA9\":1}");
  TFile::AppendAllText(fn, "\n");
  EXPECT_EQ(TFile::ReadAllText(fn), "{\"\xC3\xA9\":1}\n");
  TFile::AppendAllText(Path("new.txt"), "n");
  EXPECT_EQ(TFile::ReadAllText(Path("new.txt")), "n");
}

TEST_F(FilesInTempDir, BytesRoundTrip) {
  TBytes all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<uint8_t>(i));
  TFile::WriteAllBytes(Path("b"), all);
  EXPECT_EQ(TFile::ReadAllBytes(Path("b")), all);
  TFile::WriteAllBytes(Path("b"), {});
  EXPECT_TRUE(TFile::ReadAllBytes(Path("b")).empty());
}

TEST_F(FilesInTempDir, FailuresNameThePathAndTheCause) {
  std::string missing = Path("missing.txt");
  try {
    TFile::ReadAllText(missing);
    FAIL() << "no EFOpenError";
  } catch (const EFOpenError& e) {
    EXPECT_EQ(e.Message(), "Cannot open file \"" + missing + "\". No such file or directory");
  }
  EXPECT_THROW(TFile::WriteAllText(Path("none/x.txt"), "x"), EFCreateError);
  EXPECT_THROW(TFile::ReadAllBytes(dir), EInOutError);
  EXPECT_NO_THROW(TFile::Delete(missing));
  EXPECT_THROW(TDirectory::Delete(Path("nothing")), EInOutError);
}

TEST_F(FilesInTempDir, CopyMoveAndListing) {
  TFile::WriteAllText(Path("one"), "1");
  TFile::Copy(Path("one"), Path("two"));
  EXPECT_EQ(TFile::ReadAllText(Path("two")), "1");
  EXPECT_THROW(TFile::Copy(Path("one"), Path("two")), EInOutError);
  TFile::Copy(Path("one"), Path("two"), true);
  TFile::Move(Path("two"), Path("three"));
  ForceDirectories(Path("sub"));
  EXPECT_EQ(TDirectory::GetFiles(dir), (std::vector<std::string>{Path("one"), Path("three")}));
  EXPECT_EQ(TDirectory::GetDirectories(dir), (std::vector<std::string>{Path("sub")}));
}

TEST(FileTempNames, UniqueFilesAndFolders) {
  std::string t = TPath::GetTempPath();
  ASSERT_FALSE(t.empty());
  EXPECT_EQ(t.back(), '/');
  std::string f1 = TPath::GetTempFileName(), f2 = TPath::GetTempFileName();
  EXPECT_NE(f1, f2);
  EXPECT_TRUE(FileExists(f1));
  EXPECT_EQ(ExtractFilePath(f1), t);
  std::string d1 = TPath::CreateTempDirectory(), d2 = TPath::CreateTempDirectory();
  EXPECT_NE(d1, d2);
  EXPECT_TRUE(DirectoryExists(d1));
  DeleteFile(f1);
  DeleteFile(f2);
  TDirectory::Delete(d1);
  TDirectory::Delete(d2);
  EXPECT_FALSE(DirectoryExists(d1));
}
