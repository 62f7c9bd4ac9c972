// Files, folders and paths. Paths are UTF-8 and use '/' as the only
// separator. Queries return false on failure; whole-file operations raise
// EFOpenError / EFCreateError / EWriteError / EInOutError with the path and
// the OS message.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "rtl/exceptions.h"
#include "rtl/types.h"

namespace rtl {

class TStream;

inline constexpr char PathDelim = '/';

// --- queries and changes ----------------------------------------------------

// True for an existing file that is not a folder (links are followed).
bool FileExists(const std::string& FileName);
bool DirectoryExists(const std::string& Directory);
// Creates Dir and every missing parent. True when Dir exists as a folder
// afterwards; false for an empty name or when a part cannot be created.
bool ForceDirectories(const std::string& Dir);
// Removes a file (not a folder).
bool DeleteFile(const std::string& FileName);
// Moves or renames; an existing file at NewName is replaced.
bool RenameFile(const std::string& OldName, const std::string& NewName);

// --- path parts -------------------------------------------------------------

// "/a/b/c.txt": path "/a/b/", dir "/a/b", name "c.txt", extension ".txt".
// The dir of "/c.txt" is "/".
std::string ExtractFilePath(std::string_view FileName);
std::string ExtractFileDir(std::string_view FileName);
std::string ExtractFileName(std::string_view FileName);
// From the last '.' of the name part, dot included; empty when there is none.
std::string ExtractFileExt(std::string_view FileName);
// Extension replaced (or added); Extension includes its dot or is empty.
std::string ChangeFileExt(std::string_view FileName, std::string_view Extension);
std::string IncludeTrailingPathDelimiter(std::string_view Path);
// Drops one trailing '/', except from the root "/" itself.
std::string ExcludeTrailingPathDelimiter(std::string_view Path);
// a and b with exactly one '/' between them (separators at the seam are
// merged); an empty part gives the other one unchanged.
std::string PathCombine(std::string_view a, std::string_view b);

// --- the running program ----------------------------------------------------

// Full path of the running executable (from /proc/self/exe).
std::string GetExecutablePath();
// Its folder, without a trailing separator.
std::string GetExecutableDir();
// 0: the executable's full path; 1..ParamCount(): the command-line arguments;
// otherwise empty.
std::string ParamStr(int Index);
int ParamCount();

// --- text encoding ----------------------------------------------------------

// Text from file bytes by their byte-order mark: UTF-8 (mark dropped), UTF-16
// LE or BE (converted, lone surrogates and an odd last byte become U+FFFD);
// without a mark the bytes are taken as UTF-8 unchanged.
std::string DecodeText(std::string_view Bytes);

// --- writing a file whole or not at all -------------------------------------

// Creates or replaces the file Path: the content goes to a new file with a
// unique name in the same folder, is flushed to disk and renamed over Path,
// and the folder is synced. On any failure the new file is removed, an old
// file at Path keeps its content, and the error is raised: EFCreateError when
// the file cannot be created or put in place, EWriteError when its content
// cannot be written; the message names Path and the OS's cause. A replaced
// file keeps its mode (and its owner where allowed); a new file gets
// 0666 less the umask.
// A symlink at Path is followed and the file it names is replaced; only
// regular files are ever replaced, and nothing is written below /dev.
void WriteFileAtomically(const std::string& Path, std::string_view Bytes);
// The same with the content written by Writer into a stream over the new
// file; an exception from Writer leaves the old file untouched and reaches
// the caller as it is.
void WriteFileAtomically(const std::string& Path, const std::function<void(TStream&)>& Writer);

// --- whole files ------------------------------------------------------------

class TFile {
 public:
  static bool Exists(const std::string& Path) { return FileExists(Path); }
  static TBytes ReadAllBytes(const std::string& Path);
  // Every write goes through WriteFileAtomically.
  static void WriteAllBytes(const std::string& Path, const TBytes& Bytes);
  // DecodeText of the file's bytes.
  static std::string ReadAllText(const std::string& Path);
  // UTF-8 without a byte-order mark; an existing file is replaced.
  static void WriteAllText(const std::string& Path, std::string_view Contents);
  // The old content and Contents, written whole as a new file.
  static void AppendAllText(const std::string& Path, std::string_view Contents);
  // EInOutError when the file exists and cannot be removed.
  static void Delete(const std::string& Path);
  static void Copy(const std::string& SourceFileName, const std::string& DestFileName,
                   bool Overwrite = false);
  static void Move(const std::string& SourceFileName, const std::string& DestFileName);
};

class TDirectory {
 public:
  static bool Exists(const std::string& Path) { return DirectoryExists(Path); }
  // Creates the folder with its missing parents; EInOutError when it cannot.
  static void CreateDirectory(const std::string& Path);
  // Recursive removes everything below; EInOutError on failure.
  static void Delete(const std::string& Path, bool Recursive = false);
  // Full paths of the files (not folders) directly in Path, sorted by name.
  static std::vector<std::string> GetFiles(const std::string& Path);
  static std::vector<std::string> GetDirectories(const std::string& Path);
};

class TPath {
 public:
  static constexpr char DirectorySeparatorChar = PathDelim;
  static std::string Combine(std::string_view a, std::string_view b) { return PathCombine(a, b); }
  static std::string Combine(std::string_view a, std::string_view b, std::string_view c) {
    return PathCombine(PathCombine(a, b), c);
  }
  static std::string GetFileName(std::string_view Path) { return ExtractFileName(Path); }
  static std::string GetDirectoryName(std::string_view Path) { return ExtractFileDir(Path); }
  static std::string GetExtension(std::string_view Path) { return ExtractFileExt(Path); }
  static std::string ChangeExtension(std::string_view Path, std::string_view Extension) {
    return ChangeFileExt(Path, Extension);
  }
  // The name without folder and extension.
  static std::string GetFileNameWithoutExtension(std::string_view Path);
  // $TMPDIR or "/tmp", with a trailing separator.
  static std::string GetTempPath();
  // Creates a new empty file with a unique name in the temp folder.
  static std::string GetTempFileName();
  // Creates a new empty folder with a unique name in the temp folder
  // (Prefix starts the name); the caller removes it.
  static std::string CreateTempDirectory(std::string_view Prefix = "quillon");
};

}  // namespace rtl
