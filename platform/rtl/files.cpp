/*
 * Implements the file layer on POSIX calls: stat-based queries, text-only path splitting, program
 * details read from /proc, byte-order-mark decoding, and whole-file reads and writes. Every
 * whole-file write goes through WriteFileAtomically, which creates a uniquely named sibling file,
 * fills it through TNewFileStream, syncs it and renames it over the target, while the TNewFile
 * guard removes the sibling on any exception. The path helpers work on the text alone and never
 * touch the disk; ForceDirectories and WriteFileAtomically build on ExtractFileDir,
 * ExtractFileName and PathCombine. Failures become exceptions whose message joins the path with
 * the OS text for errno.
 */
#include "rtl/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <system_error>

#include "rtl/stream.h"
#include "rtl/utf16.h"

namespace rtl {

namespace {
// Text for an errno value as the system category describes it.
std::string OsMessage(int err) { return std::system_category().message(err); }

[[noreturn]] void RaiseInOut(const std::string& what, const std::string& path, int err) {
  throw EInOutError(what + " \"" + path + "\". " + OsMessage(err));
}

size_t LastDelimiter(std::string_view s) {
  size_t p = s.rfind(PathDelim);
  return p;
}

// readlink does not terminate the text and silently truncates, so a result that fills the whole
// buffer may be cut off; the buffer doubles (256, 512, ...) until the link fits with room to
// spare. Any failure gives an empty string.
std::string ReadLink(const char* path) {
  std::string buf(256, '\0');
  for (;;) {
    ssize_t n = ::readlink(path, buf.data(), buf.size());
    if (n < 0) return {};
    if (static_cast<size_t>(n) < buf.size()) {
      buf.resize(static_cast<size_t>(n));
      return buf;
    }
    buf.resize(buf.size() * 2);
  }
}

// /proc/self/cmdline holds the arguments as NUL-terminated strings, the first being the program as
// invoked; an unreadable file gives an empty list.
std::vector<std::string> CommandLine() {
  std::vector<std::string> args;
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string arg;
  while (std::getline(in, arg, '\0')) args.push_back(arg);
  return args;
}

}  // namespace

// --- queries and changes ----------------------------------------------------

bool FileExists(const std::string& FileName) {
  // stat follows links, so a link to a file counts and a dangling link does not; the empty name is
  // refused before any call.
  struct stat st;
  return !FileName.empty() && ::stat(FileName.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(const std::string& Directory) {
  struct stat st;
  return !Directory.empty() && ::stat(Directory.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Parents are made first by recursion: for "a/b/c/" the trailing '/' is dropped, then "a" and
// "a/b" exist before "c" is made. The parent != dir test stops the recursion at "/", whose dir is
// itself.
bool ForceDirectories(const std::string& Dir) {
  if (Dir.empty()) return false;
  std::string dir = ExcludeTrailingPathDelimiter(Dir);
  if (DirectoryExists(dir)) return true;
  std::string parent = ExtractFileDir(dir);
  if (!parent.empty() && parent != dir && !ForceDirectories(parent)) return false;
  if (::mkdir(dir.c_str(), 0777) == 0) return true;
  // Another process may have made it meanwhile.
  return errno == EEXIST && DirectoryExists(dir);
}

bool DeleteFile(const std::string& FileName) {
  struct stat st;
  // lstat rather than stat: a link is removed itself even when it points at a folder, while a real
  // folder is refused.
  if (::lstat(FileName.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  return ::unlink(FileName.c_str()) == 0;
}

bool RenameFile(const std::string& OldName, const std::string& NewName) {
  // rename replaces an existing NewName in one step but cannot move across file systems.
  return ::rename(OldName.c_str(), NewName.c_str()) == 0;
}

// --- path parts -------------------------------------------------------------

std::string ExtractFilePath(std::string_view FileName) {
  // The slash is kept, and a bare name such as "c.txt" gives "".
  size_t p = LastDelimiter(FileName);
  return p == std::string_view::npos ? std::string() : std::string(FileName.substr(0, p + 1));
}

std::string ExtractFileDir(std::string_view FileName) {
  size_t p = LastDelimiter(FileName);
  if (p == std::string_view::npos) return {};
  // Keep the separator of the root and of a run of separators.
  if (p == 0 || FileName[p - 1] == PathDelim) return std::string(FileName.substr(0, p + 1));
  return std::string(FileName.substr(0, p));
}

std::string ExtractFileName(std::string_view FileName) {
  size_t p = LastDelimiter(FileName);
  return std::string(p == std::string_view::npos ? FileName : FileName.substr(p + 1));
}

std::string ExtractFileExt(std::string_view FileName) {
  // Searches for '.' and '/' together, so a dot inside a folder name does not count: "/a.d/c"
  // finds the '/' last and gives "".
  size_t p = FileName.find_last_of(
      "."
      "/");
  if (p == std::string_view::npos || FileName[p] != '.') return {};
  return std::string(FileName.substr(p));
}

std::string ChangeFileExt(std::string_view FileName, std::string_view Extension) {
  // A dot before the last separator belongs to a folder, so the extension is appended instead:
  // "/a.d/c" with ".txt" gives "/a.d/c.txt".
  size_t p = FileName.find_last_of(".");
  size_t slash = LastDelimiter(FileName);
  if (p == std::string_view::npos || (slash != std::string_view::npos && p < slash))
    p = FileName.size();
  std::string r(FileName.substr(0, p));
  r.append(Extension);
  return r;
}

std::string IncludeTrailingPathDelimiter(std::string_view Path) {
  std::string r(Path);
  if (r.empty() || r.back() != PathDelim) r.push_back(PathDelim);
  return r;
}

std::string ExcludeTrailingPathDelimiter(std::string_view Path) {
  std::string r(Path);
  if (r.size() > 1 && r.back() == PathDelim) r.pop_back();
  return r;
}

// Trailing separators of a and leading ones of b are trimmed and one '/' put back: "a//" and "/b"
// give "a/b", and "/" with "b" gives "/b".
std::string PathCombine(std::string_view a, std::string_view b) {
  if (a.empty()) return std::string(b);
  if (b.empty()) return std::string(a);
  size_t end = a.find_last_not_of(PathDelim);
  std::string r(end == std::string_view::npos ? std::string_view() : a.substr(0, end + 1));
  size_t start = b.find_first_not_of(PathDelim);
  r.push_back(PathDelim);
  if (start != std::string_view::npos) r.append(b.substr(start));
  return r;
}

// --- the running program ----------------------------------------------------

std::string GetExecutablePath() { return ReadLink("/proc/self/exe"); }

// An unreadable executable path gives an empty folder.
std::string GetExecutableDir() { return ExtractFileDir(GetExecutablePath()); }

// Index 0 uses the resolved executable instead of the first cmdline entry; other indexes read
// /proc again on each call.
std::string ParamStr(int Index) {
  if (Index == 0) return GetExecutablePath();
  if (Index < 0) return {};
  std::vector<std::string> args = CommandLine();
  return static_cast<size_t>(Index) < args.size() ? args[static_cast<size_t>(Index)]
                                                  : std::string();
}

// The first cmdline entry is the program itself, hence the minus one.
int ParamCount() {
  size_t n = CommandLine().size();
  return n > 0 ? static_cast<int>(n - 1) : 0;
}

// --- text encoding ----------------------------------------------------------

std::string DecodeText(std::string_view Bytes) {
  auto u = [&](size_t i) { return static_cast<uint8_t>(Bytes[i]); };
  if (Bytes.size() >= 3 && u(0) == 0xEF && u(1) == 0xBB && u(2) == 0xBF)
    return std::string(Bytes.substr(3));
  // UTF-16 units are built from byte pairs after the two-byte mark, low byte first for FF FE: FF
  // FE 41 00 gives unit 0x0041. The count n drops an odd last byte, which then becomes one U+FFFD.
  if (Bytes.size() >= 2 && ((u(0) == 0xFF && u(1) == 0xFE) || (u(0) == 0xFE && u(1) == 0xFF))) {
    bool le = u(0) == 0xFF;
    size_t n = (Bytes.size() - 2) / 2;
    std::u16string units(n, u'\0');
    for (size_t i = 0; i < n; ++i) {
      uint8_t lo = u(2 + 2 * i + (le ? 0 : 1)), hi = u(2 + 2 * i + (le ? 1 : 0));
      units[i] = static_cast<char16_t>(lo | (hi << 8));
    }
    std::string r = Utf16ToUtf8(units);
    if ((Bytes.size() - 2) % 2) AppendUtf8(r, kReplacementChar);
    return r;
  }
  return std::string(Bytes);
}

// --- writing a file whole or not at all -------------------------------------

namespace {
[[noreturn]] void RaiseCreate(const std::string& path, int err) {
  throw EFCreateError("Cannot create file \"" + path + "\". " + OsMessage(err));
}

[[noreturn]] void RaiseWrite(const std::string& path, int err) {
  throw EWriteError("Cannot write file \"" + path + "\". " + OsMessage(err));
}

// The path with every link resolved, or the error of the first part missing.
std::string RealPath(const std::string& path, int& err) {
  // realpath with a null buffer allocates the result, which is copied and freed; on failure errno
  // is kept for the caller's message.
  char* r = ::realpath(path.c_str(), nullptr);
  if (!r) {
    err = errno;
    return {};
  }
  std::string s = r;
  std::free(r);
  return s;
}

// A stream over the new file whose writes raise with the target's name.
class TNewFileStream : public THandleStream {
 public:
  TNewFileStream(int fd, const std::string& target) : THandleStream(fd), fTarget(target) {}
  // Writes in chunks of at most 1 GiB, retries after a signal, and treats a zero-byte write as EIO
  // so the loop cannot spin; the error is stored before raising.
  int64_t Write(const void* Buffer, int64_t Count) override {
    const auto* p = static_cast<const uint8_t*>(Buffer);
    int64_t done = 0;
    while (done < Count) {
      ssize_t n =
          ::write(fHandle, p + done, static_cast<size_t>(std::min<int64_t>(Count - done, 1 << 30)));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        fError = n < 0 ? errno : EIO;
        RaiseWrite(fTarget, fError);
      }
      done += n;
    }
    return done;
  }
  using THandleStream::Write;
  // Kept in case the writer swallows the exception.
  int fError = 0;

 private:
  // Refers to the caller's string, so the stream must not outlive it; WriteFileAtomically passes
  // Path, which lives for the whole call.
  const std::string& fTarget;
};

// The new file until it is renamed into place; removed when it is not.
struct TNewFile {
  std::string name;
  int fd = -1;
  // Clearing fd or name beforehand tells the destructor that the step is already done.
  ~TNewFile() {
    if (fd >= 0) ::close(fd);
    if (!name.empty()) ::unlink(name.c_str());
  }
};

std::string RandomSuffix() {
  // One generator per thread, seeded once, so threads share no state; 8 characters from 36 give
  // 36^8 possible suffixes.
  thread_local std::mt19937_64 gen{std::random_device{}()};
  static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string s(8, '0');
  for (char& c : s) c = kDigits[gen() % 36];
  return s;
}
}  // namespace

void WriteFileAtomically(const std::string& Path, std::string_view Bytes) {
  WriteFileAtomically(Path, [&](TStream& s) { s.WriteBuffer(Bytes); });
}

// Every check happens before the new file exists, and the rename is the single step that makes the
// new content visible.
void WriteFileAtomically(const std::string& Path, const std::function<void(TStream&)>& Writer) {
  std::string name = ExtractFileName(Path);
  // A path ending in '/' has no name: "dir/" raises with EISDIR, an empty path with ENOENT.
  if (name.empty()) RaiseCreate(Path, Path.empty() ? ENOENT : EISDIR);
  struct stat st;
  // stat follows links, so exists describes the final file; a missing file leaves errno at ENOENT,
  // and any other error aborts.
  bool exists = ::stat(Path.c_str(), &st) == 0;
  if (!exists && errno != ENOENT) RaiseCreate(Path, errno);
  int err = 0;
  std::string target = Path;
  struct stat lst;
  // A link is resolved so that the link itself stays and the file it names is replaced; a dangling
  // link is refused because stat already failed.
  if (::lstat(Path.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)) {
    if (!exists) RaiseCreate(Path, ENOENT);
    target = RealPath(Path, err);
    if (target.empty()) RaiseCreate(Path, err);
    name = ExtractFileName(target);
  }
  if (exists && S_ISDIR(st.st_mode)) RaiseCreate(Path, EISDIR);
  if (exists && !S_ISREG(st.st_mode)) RaiseCreate(Path, EPERM);
  std::string folder = ExtractFileDir(target);
  // The folder is resolved too, so the sibling and the target lie in the same real folder and the
  // rename stays on one file system.
  folder = RealPath(folder.empty() ? "." : folder, err);
  if (folder.empty()) RaiseCreate(Path, err);
  // Device nodes and /dev itself are never written through this path.
  if (folder == "/dev" || folder.starts_with("/dev/")) RaiseCreate(Path, EPERM);
  target = PathCombine(folder, name);

  TNewFile tmp;
  // EEXIST and EINTR retry with a fresh suffix, 101 tries in all before raising EEXIST.
  for (int attempt = 0; tmp.fd < 0; ++attempt) {
    // The name is cut to 200 bytes so the sibling's name is at most 214 bytes; the leading dot
    // hides it from ordinary listings.
    std::string candidate =
        PathCombine(folder, "." + name.substr(0, 200) + "." + RandomSuffix() + ".tmp");
    // O_EXCL makes a clash fail instead of opening another file. A replaced file starts at 0600 so
    // nobody reads it before fchmod copies the old mode; a new file gets 0666 less the umask.
    int fd = ::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, exists ? 0600 : 0666);
    if (fd >= 0) {
      tmp.name = std::move(candidate);
      tmp.fd = fd;
    } else if (errno != EEXIST && errno != EINTR) {
      RaiseCreate(Path, errno);
    } else if (attempt == 100) {
      RaiseCreate(Path, EEXIST);
    }
  }
  if (exists) {
    // The owner is kept where the process may give the file away.
    bool foreign = st.st_uid != ::geteuid() || st.st_gid != ::getegid();
    // Only a file owned by someone else needs fchown; EPERM is accepted, leaving the process's own
    // owner and group.
    if (foreign && ::fchown(tmp.fd, st.st_uid, st.st_gid) != 0 && errno != EPERM)
      RaiseCreate(Path, errno);
    // Runs after fchown because a change of owner can clear the set-user-ID and set-group-ID bits;
    // 07777 keeps those and the sticky bit.
    if (::fchmod(tmp.fd, st.st_mode & 07777) != 0) RaiseCreate(Path, errno);
  }
  {
    // The stream's own block ends before the descriptor is synced and closed.
    TNewFileStream stream(tmp.fd, Path);
    Writer(stream);
    // A writer that caught the write exception would otherwise let a short file be renamed into
    // place.
    if (stream.fError != 0) RaiseWrite(Path, stream.fError);
  }
  // The data reaches disk before the rename, so a crash leaves either the old file or the complete
  // new one.
  if (::fsync(tmp.fd) != 0) RaiseWrite(Path, errno);
  int fd = tmp.fd;
  // fd is cleared before close so the destructor never closes it again, even when close fails; a
  // close error can report a delayed write failure.
  tmp.fd = -1;
  if (::close(fd) != 0) RaiseWrite(Path, errno);
  // On failure tmp.name is still set and the destructor removes the sibling; after success it is
  // cleared so nothing is unlinked.
  if (::rename(tmp.name.c_str(), target.c_str()) != 0) RaiseCreate(Path, errno);
  tmp.name.clear();
  // Syncing the folder makes the rename itself durable; file systems that cannot sync a folder
  // report EINVAL or ENOTSUP, which are accepted.
  int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) RaiseWrite(Path, errno);
  int synced = ::fsync(dir) == 0 ? 0 : errno;
  ::close(dir);
  if (synced != 0 && synced != EINVAL && synced != ENOTSUP) RaiseWrite(Path, synced);
}

// --- whole files ------------------------------------------------------------

TBytes TFile::ReadAllBytes(const std::string& Path) {
  TFileStream f(Path, fmOpenRead | fmShareDenyWrite);
  TBytes out;
  int64_t size = f.Size();
  if (size > 0) out.reserve(static_cast<size_t>(size));
  // Read to the end rather than trusting the size (files under /proc say 0).
  uint8_t buf[64 * 1024];
  for (;;) {
    int64_t n = f.Read(buf, sizeof buf);
    if (n <= 0) break;
    out.insert(out.end(), buf, buf + n);
  }
  return out;
}

void TFile::WriteAllBytes(const std::string& Path, const TBytes& Bytes) {
  WriteFileAtomically(Path,
                      std::string_view(reinterpret_cast<const char*>(Bytes.data()), Bytes.size()));
}

std::string TFile::ReadAllText(const std::string& Path) {
  TBytes b = ReadAllBytes(Path);
  return DecodeText(std::string_view(reinterpret_cast<const char*>(b.data()), b.size()));
}

void TFile::WriteAllText(const std::string& Path, std::string_view Contents) {
  WriteFileAtomically(Path, Contents);
}

void TFile::AppendAllText(const std::string& Path, std::string_view Contents) {
  // A missing file appends to nothing; the whole old content is read and written again, so the
  // cost grows with the file, but a failure leaves the old file complete.
  TBytes old = FileExists(Path) ? ReadAllBytes(Path) : TBytes();
  WriteFileAtomically(Path, [&](TStream& s) {
    s.WriteBuffer(old.data(), static_cast<int64_t>(old.size()));
    s.WriteBuffer(Contents);
  });
}

void TFile::Delete(const std::string& Path) {
  // A file that is already gone is not an error.
  if (::unlink(Path.c_str()) != 0 && errno != ENOENT) RaiseInOut("Cannot delete file", Path, errno);
}

void TFile::Copy(const std::string& SourceFileName, const std::string& DestFileName,
                 bool Overwrite) {
  if (!Overwrite && FileExists(DestFileName))
    RaiseInOut("Cannot copy to file", DestFileName, EEXIST);
  TFileStream src(SourceFileName, fmOpenRead | fmShareDenyWrite);
  // The destination is either left as it was or becomes a full copy.
  WriteFileAtomically(DestFileName, [&](TStream& dst) { dst.CopyFrom(&src, 0); });
}

void TFile::Move(const std::string& SourceFileName, const std::string& DestFileName) {
  // rename cannot cross file systems, so such a move raises with EXDEV's message instead of
  // copying.
  if (::rename(SourceFileName.c_str(), DestFileName.c_str()) != 0)
    RaiseInOut("Cannot move file", SourceFileName, errno);
}

void TDirectory::CreateDirectory(const std::string& Path) {
  // ForceDirectories sets no errno for an empty path, hence ENOENT.
  if (!ForceDirectories(Path))
    RaiseInOut("Cannot create directory", Path, Path.empty() ? ENOENT : errno);
}

void TDirectory::Delete(const std::string& Path, bool Recursive) {
  std::error_code ec;
  // remove_all removes links rather than what they point at and treats a missing Path as no error,
  // while rmdir needs an existing empty folder.
  if (Recursive)
    std::filesystem::remove_all(Path, ec);
  else if (::rmdir(Path.c_str()) != 0)
    ec = std::error_code(errno, std::system_category());
  if (ec) RaiseInOut("Cannot remove directory", Path, ec.value());
}

namespace {
// Entries are checked with stat, so links count by what they name and dangling ones are skipped;
// std::sort orders the full paths byte by byte.
std::vector<std::string> ListDir(const std::string& path, bool dirs) {
  std::vector<std::string> out;
  DIR* d = ::opendir(path.c_str());
  if (!d) RaiseInOut("Cannot open directory", path, errno);
  while (dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    std::string full = PathCombine(path, name);
    if (dirs ? DirectoryExists(full) : FileExists(full)) out.push_back(std::move(full));
  }
  ::closedir(d);
  std::sort(out.begin(), out.end());
  return out;
}
}  // namespace

std::vector<std::string> TDirectory::GetFiles(const std::string& Path) {
  return ListDir(Path, false);
}
std::vector<std::string> TDirectory::GetDirectories(const std::string& Path) {
  return ListDir(Path, true);
}

// "/x/a.tar.gz" gives "a.tar": only the last extension goes.
std::string TPath::GetFileNameWithoutExtension(std::string_view Path) {
  return ChangeFileExt(ExtractFileName(Path), "");
}

std::string TPath::GetTempPath() {
  const char* t = std::getenv("TMPDIR");
  // An unset or empty TMPDIR falls back to /tmp.
  std::string dir = t && *t ? t : "/tmp";
  return IncludeTrailingPathDelimiter(dir);
}

std::string TPath::GetTempFileName() {
  // mkstemp replaces the six X's and creates the file with mode 0600; it is closed at once and
  // left on disk for the caller.
  std::string templ = GetTempPath() + "tmpXXXXXX";
  int fd = ::mkstemp(templ.data());
  if (fd < 0) RaiseInOut("Cannot create file", templ, errno);
  ::close(fd);
  return templ;
}

std::string TPath::CreateTempDirectory(std::string_view Prefix) {
  std::string templ = GetTempPath() + std::string(Prefix) + "-XXXXXX";
  // mkdtemp replaces the six X's and creates the folder with mode 0700.
  if (!::mkdtemp(templ.data())) RaiseInOut("Cannot create directory", templ, errno);
  return templ;
}

}  // namespace rtl
