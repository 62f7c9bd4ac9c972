// Files, folders, paths, byte-order marks and the executable's path, on real
// files in a temporary folder.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "rtl/files.h"
#include "rtl/stream.h"

using namespace rtl;

namespace {

// Each test gets a fresh folder from TPath::CreateTempDirectory, deleted again in TearDown, and
// Path builds names inside it so tests never see each other's files.
class FilesInTempDir : public ::testing::Test {
 protected:
  void SetUp() override { dir = TPath::CreateTempDirectory("files"); }
  void TearDown() override { TDirectory::Delete(dir, true); }
  std::string Path(const std::string& name) const { return PathCombine(dir, name); }
  std::string dir;
};

// Copies the bytes one for one into a std::string, so raw file content can be compared with string
// literals and printed when an expectation fails.
std::string Str(const TBytes& b) { return std::string(b.begin(), b.end()); }

}  // namespace

// The path keeps its trailing slash while the dir drops it except at the root. The extension is
// taken from the last dot of the file-name part only, so "/x.d/file" has none and ".bashrc" is all
// extension. "a//b" shows that doubled slashes stay as written in both path and dir.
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
  // Streaming r.name after each expectation names the failing row in the test output.
  for (const auto& r : rows) {
    EXPECT_EQ(ExtractFilePath(r.name), r.path) << r.name;
    EXPECT_EQ(ExtractFileDir(r.name), r.dir) << r.name;
    EXPECT_EQ(ExtractFileName(r.name), r.file) << r.name;
    EXPECT_EQ(ExtractFileExt(r.name), r.ext) << r.name;
  }
}

// ChangeFileExt replaces only the last extension of the file-name part. It appends when there is
// none ("/a.d/b", whose dot is in the folder), and with an empty new extension it just drops the
// last one. Adding and removing the trailing slash can each be repeated safely; the root "/" is
// never stripped, and an empty path becomes "/".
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

// At the join, any run of slashes collapses to one ("/opt/app//" + "//wisp" gives
// "/opt/app/wisp"). An empty side yields the other unchanged, and a leading slash on the second
// part does not make it absolute. PathCombine and TPath::Combine must agree on every row.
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
  // The three-part form joins the same way at each seam, so the middle part's slashes on both
  // sides collapse too.
  EXPECT_EQ(TPath::Combine("/opt/app/", "/wisp/", "wisp.json"), "/opt/app/wisp/wisp.json");
}

// The path must be absolute, exist and be executable. Its dir joined back with its file name must
// reproduce it exactly, and ParamStr(0) is the same path. An index just past ParamCount yields an
// empty string instead of raising.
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

// A path is reported as a file or a folder but never both: FileExists is false on a folder and
// DirectoryExists false on a file. Both are false for an empty path.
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

// One call creates all four nested levels. A second call succeeds when the folder is already
// there, even with a trailing slash. An empty path or a regular file in the way makes
// ForceDirectories return false, while TDirectory::CreateDirectory reports the same
// file-in-the-way case by throwing EInOutError.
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

// RenameFile replaces an existing target (b ends up holding "A") and returns false once the source
// is gone. DeleteFile returns false for a missing file and for a folder, which stays in place.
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

// The same text is stored plainly, after a UTF-8 mark, and as UTF-16 in both byte orders, where
// the supplementary character takes two code units. ReadAllText must drop each mark and return
// identical UTF-8 every time.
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

// With a little-endian mark, the lone unit and the odd trailing byte each turn into the same
// three-byte sequence, while the valid unit between them still decodes. A mark alone decodes to
// empty text. Two bytes that only begin the UTF-8 mark are not a mark and pass through unchanged.
TEST(FileEncoding, MalformedUtf16) {
  // Lone surrogate, then an odd last byte.
  EXPECT_EQ(DecodeText(std::string("\xFF\xFE\x00\xD8"
                                   "A\x00"
                                   "B",
                                   7)),
            "\xEF\xBF\xBD"
            "A\xEF\xBF\xBD");
  EXPECT_EQ(DecodeText(std::string("\xFF\xFE", 2)), "");
  EXPECT_EQ(DecodeText("\xEF\xBB\xBF"), "");
  EXPECT_EQ(DecodeText(std::string("\xEF\xBB", 2)), std::string("\xEF\xBB", 2));
}

// The shorter second write must leave no tail of the longer first one and add no byte-order mark,
// which is checked on the raw bytes. AppendAllText extends an existing file and creates a missing
// one.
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

// All 256 byte values survive a write and read unchanged. Writing an empty buffer leaves a file of
// zero length.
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
    // The message is the fixed text, the quoted path, a period and space, then the system's error
    // text for the failure.
    EXPECT_EQ(e.Message(), "Cannot open file \"" + missing + "\". No such file or directory");
  }
  // A missing parent folder fails at creation, and reading a folder as a file raises EInOutError.
  // TFile::Delete of a missing file is silent, while TDirectory::Delete of a missing folder
  // raises.
  EXPECT_THROW(TFile::WriteAllText(Path("none/x.txt"), "x"), EFCreateError);
  EXPECT_THROW(TFile::ReadAllBytes(dir), EInOutError);
  EXPECT_NO_THROW(TFile::Delete(missing));
  EXPECT_THROW(TDirectory::Delete(Path("nothing")), EInOutError);
}

// Copy refuses an existing target unless the third argument is true, and Move leaves nothing under
// the old name. GetFiles returns full paths of regular files only, in the order compared here,
// while the subfolder appears only in GetDirectories.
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

// GetTempPath ends in a slash, and GetTempFileName creates the file directly in that folder. Two
// calls give different names, as do two CreateTempDirectory calls. These live outside any fixture
// folder, so the test removes them itself.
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

// --- whole or not at all ----------------------------------------------------

namespace {

// Everything in a folder by name, hidden entries included.
std::vector<std::string> Entries(const std::string& folder) {
  std::vector<std::string> names;
  // The error_code overload makes a missing folder give an empty list instead of throwing, so the
  // "missing folder" case compares two empty lists.
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(folder, ec))
    names.push_back(e.path().filename());
  // Sorting makes two listings comparable whatever order the folder is read in.
  std::sort(names.begin(), names.end());
  return names;
}

// What is at a path (or at the end of a link there): its kind, and the
// content (or size) of a file.
std::string State(const std::string& path) {
  struct stat st;
  // lstat sees a symlink itself, then stat follows it. A link whose target is missing reports
  // "dangling link"; otherwise the target's kind is prefixed with "link to ".
  if (::lstat(path.c_str(), &st) != 0) return "missing";
  std::string link;
  if (S_ISLNK(st.st_mode)) {
    if (::stat(path.c_str(), &st) != 0) return "dangling link";
    link = "link to ";
  }
  if (S_ISDIR(st.st_mode)) return link + "folder";
  if (!S_ISREG(st.st_mode)) return link + "special file";
  // Content up to 64 bytes is shown inline, so any change to a small file changes the string.
  // Larger files are reduced to their size, so a 4 MiB file becomes "file of 4194304 bytes".
  std::string content = Str(TFile::ReadAllBytes(path));
  return link + (content.size() <= 64 ? "file:" + content
                                      : "file of " + std::to_string(content.size()) + " bytes");
}

mode_t Mode(const std::string& path) {
  struct stat st;
  // Only the permission and special bits (07777) are kept, so the file-type bits do not spoil
  // comparisons with plain modes. A failed stat gives 0.
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// A failed write: what it wrote to, how, and what must reach the caller.
struct TFailedWrite {
  // Shown through SCOPED_TRACE so a failing case can be identified.
  const char* name;
  std::function<std::string(const std::string& dir)> prepare;  // returns the target
  std::function<void(const std::string& target)> write;
  // Compared with Exception::ClassName of what the write throws.
  const char* exception;
  const char* cause;  // in the message after the target's name; empty: any
};

// Four megabytes, streamed in pieces or given whole.
void BigWriter(TStream& s) {
  // 64 pieces of 64 KiB make 4194304 bytes, far beyond the 64 KiB tmpfs of FilesOnTinyFileSystem,
  // so the device fills partway through.
  std::string chunk(64 * 1024, 'n');
  for (int i = 0; i < 64; ++i) s.WriteBuffer(chunk);
}
void StreamBig(const std::string& target) { WriteFileAtomically(target, BigWriter); }
// Same size as StreamBig but handed over as one string, so both write paths must fail the same
// way.
void WriteBig(const std::string& target) { TFile::WriteAllText(target, std::string(4 << 20, 'n')); }

// The error reaches the caller with the target's name, whatever was at the
// target is as it was, and no new file is left in its folder.
void ExpectFailsWhole(const TFailedWrite& c, const std::string& dir) {
  SCOPED_TRACE(c.name);
  // prepare runs first because it may create the target, make links or remount the folder. The
  // snapshot of the target and its folder is taken after that and before the write.
  const std::string target = c.prepare(dir);
  const std::string folder = ExtractFileDir(target);
  const std::string before = State(target);
  const std::vector<std::string> entries = Entries(folder);
  try {
    c.write(target);
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.ClassName(), c.exception);
    // EAbort comes from the writer itself with its own message, so the target name and cause are
    // checked only for other classes. An empty cause matches any message, since find("") returns
    // 0.
    if (std::strcmp(c.exception, "EAbort") != 0) {
      EXPECT_NE(e.Message().find("\"" + target + "\". "), std::string::npos) << e.Message();
      EXPECT_NE(e.Message().find(c.cause), std::string::npos) << e.Message();
    }
  }
  // An unchanged state and an identical listing mean no partial content was written and no
  // temporary file was left behind.
  EXPECT_EQ(State(target), before);
  EXPECT_EQ(Entries(folder), entries);
  // Removes anything wrongly created where nothing was before, such as under /dev. The result of
  // unlink is ignored, so a missing file is fine.
  if (before == "missing") ::unlink(target.c_str());  // outside the temporary folder too
}

// Gives the target known content whose survival can be checked. It returns the path so a prepare
// can return it directly.
std::string Old(const std::string& path) {
  TFile::WriteAllText(path, "old content");
  return path;
}

}  // namespace

// Each case picks a place where the write cannot finish. ExpectFailsWhole checks the class, the
// message and that the target and its folder are untouched. The writer-raises case also shows that
// an exception from the callback reaches the caller as it was thrown.
TEST_F(FilesInTempDir, AFailedWriteLeavesTheTargetAsItWas) {
  const TFailedWrite cases[] = {
      {"folder not writable (even for root)",
       [](const std::string&) { return std::string("/proc/self/comm"); }, StreamBig,
       "EFCreateError", ""},
      {"target is a folder",
       [](const std::string& d) {
         TDirectory::CreateDirectory(PathCombine(d, "sub"));
         return PathCombine(d, "sub");
       },
       StreamBig, "EFCreateError", "Is a directory"},
      {"missing folder", [](const std::string& d) { return PathCombine(d, "none/x.txt"); },
       StreamBig, "EFCreateError", "No such file or directory"},
      {"writer raises halfway", [](const std::string& d) { return Old(PathCombine(d, "old.txt")); },
       [](const std::string& t) {
         WriteFileAtomically(t, [](TStream& s) {
           BigWriter(s);
           throw EAbort("writer stopped");
         });
       },
       "EAbort", ""},
      {"symlink to a device node",
       [](const std::string& d) {
         // A node of our own like /dev/full (a pipe where nodes cannot be made).
         std::string node = PathCombine(d, "node"), link = PathCombine(d, "full");
         // If mknod is refused, a FIFO takes its place; either kind is a special file reached
         // through a link, and both must fail with the same cause.
         if (::mknod(node.c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0) {
           EXPECT_EQ(::mkfifo(node.c_str(), 0666), 0);
         }
         // The relative link target resolves against the link's own folder, so "full" points at
         // "node" beside it.
         EXPECT_EQ(::symlink("node", link.c_str()), 0);
         return link;
       },
       StreamBig, "EFCreateError", "Operation not permitted"},
      {"new file in /dev",
       [](const std::string&) { return std::string("/dev/quillon-files-test"); },
       [](const std::string& t) { WriteFileAtomically(t, "x"); }, "EFCreateError",
       "Operation not permitted"},
      {"dangling symlink",
       [](const std::string& d) {
         std::string link = PathCombine(d, "dangling");
         // Neither "nowhere" nor anything under it exists, so following the link to create the
         // file fails.
         EXPECT_EQ(::symlink("nowhere/x", link.c_str()), 0);
         return link;
       },
       StreamBig, "EFCreateError", "No such file or directory"},
  };
  for (const auto& c : cases) ExpectFailsWhole(c, dir);
}

// A tiny file system of its own, mounted where the kernel allows it.
class FilesOnTinyFileSystem : public FilesInTempDir {
 protected:
  // Mounting needs privilege. Without it the test is skipped, and mounted stays false so TearDown
  // does not try to unmount.
  void SetUp() override {
    FilesInTempDir::SetUp();
    mnt = Path("mnt");
    TDirectory::CreateDirectory(mnt);
    if (::mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=64k") != 0)
      GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    mounted = true;
  }
  void TearDown() override {
    // The detaching unmount must happen before the base TearDown deletes the folder that holds the
    // mount point.
    if (mounted) ::umount2(mnt.c_str(), MNT_DETACH);
    FilesInTempDir::TearDown();
  }
  std::string mnt;
  bool mounted = false;
};

// The 64 KiB limit makes both 4 MiB writes run out of space. The third case remounts read-only
// after Old has written the target, so creating anything there fails.
TEST_F(FilesOnTinyFileSystem, AFailedWriteLeavesTheTargetAsItWas) {
  const TFailedWrite cases[] = {
      {"full device", [](const std::string& d) { return Old(PathCombine(d, "old.txt")); },
       StreamBig, "EWriteError", "No space left on device"},
      {"full device, whole text",
       [](const std::string& d) { return Old(PathCombine(d, "text.txt")); }, WriteBig,
       "EWriteError", "No space left on device"},
      {"read-only file system",
       [](const std::string& d) {
         std::string f = Old(PathCombine(d, "ro.txt"));
         // d is mnt here, because this table is run with ExpectFailsWhole(c, mnt).
         EXPECT_EQ(::mount(nullptr, d.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
         return f;
       },
       StreamBig, "EFCreateError", "Read-only file system"},
  };
  for (const auto& c : cases) ExpectFailsWhole(c, mnt);
}

// Each case replaces the content by a different write path. Mode and owner set on the old file
// must carry over. A stream opened beforehand still reads the old content, which shows the old
// file was replaced by another rather than rewritten in place.
TEST_F(FilesInTempDir, AWriteReplacesTheFileWholeAndKeepsItsModeAndOwner) {
  const struct {
    const char* name;
    mode_t mode;
    std::function<void(const std::string&)> write;
  } cases[] = {
      {"bytes, private", 0600, [](const std::string& t) { WriteFileAtomically(t, "new"); }},
      {"stream, group-readable", 0640,
       [](const std::string& t) {
         WriteFileAtomically(t, [](TStream& s) {
           s.WriteBuffer("ne");
           s.WriteBuffer("w");
         });
       }},
      {"text, executable", 0755, [](const std::string& t) { TFile::WriteAllText(t, "new"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string f = Old(Path(c.name));
    ASSERT_EQ(::chmod(f.c_str(), c.mode), 0);
    // Only root can give a file away.
    const uid_t owner = ::geteuid() == 0 ? 4321 : ::geteuid();
    ASSERT_EQ(::chown(f.c_str(), owner, static_cast<gid_t>(-1)), 0);
    // A reader that opened the old file goes on reading the old content.
    TFileStream reader(f, fmOpenRead);
    c.write(f);
    EXPECT_EQ(State(f), "file:new");
    EXPECT_EQ(Mode(f), c.mode);
    struct stat st;
    ASSERT_EQ(::stat(f.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, owner);
    EXPECT_EQ(reader.ReadRest(), "old content");
  }
  // Exactly one entry per case is left in the folder, so no temporary file remains.
  EXPECT_EQ(Entries(dir).size(), std::size(cases));
}

TEST_F(FilesInTempDir, ANewFileGetsTheUsualModeLessTheUmask) {
  // The umask is restored right after the write so it cannot affect other tests. The new file's
  // mode is then checked as 0640, and it must be the only entry in the folder.
  const mode_t old = ::umask(027);
  WriteFileAtomically(Path("new.txt"), "n");
  ::umask(old);
  EXPECT_EQ(Mode(Path("new.txt")), 0640u);
  EXPECT_EQ(Entries(dir), std::vector<std::string>{"new.txt"});
}

// The link must stay a link to the real file. The real file gets the new content and keeps mode
// 0604, and its folder gains no extra entry.
TEST_F(FilesInTempDir, AWriteThroughASymlinkReplacesTheFileItNames) {
  TDirectory::CreateDirectory(Path("real"));
  const std::string real = Old(Path("real/config.json")), link = Path("config.json");
  ASSERT_EQ(::chmod(real.c_str(), 0604), 0);
  ASSERT_EQ(::symlink("real/config.json", link.c_str()), 0);
  TFile::WriteAllText(link, "{}");
  EXPECT_EQ(State(link), "link to file:{}");
  EXPECT_EQ(State(real), "file:{}");
  EXPECT_EQ(Mode(real), 0604u);
  EXPECT_EQ(Entries(Path("real")), std::vector<std::string>{"config.json"});
}
