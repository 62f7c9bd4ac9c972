// ktool json check, fmt and paths (and annotations, in ajo.cpp): the JSON pull reader and checking
// writer.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>

#include "json/k.JSONCopy.h"
#include "json/k.JSONReader.h"
#include "json/k.JSONWriter.h"
#include "ktool.h"
#include "rtl/stream.h"

namespace ktool {

std::string InputName(const std::string& file) { return file == "-" ? "<stdin>" : file; }

// errno is cleared so that a stale value is not reported. ENOENT or EIO stand in when the stream
// set none. The file is read in binary mode, so the text's bytes and the reader's offsets match.
bool ReadInput(const std::string& file, std::string& text, std::string& error) {
  errno = 0;
  std::ifstream f;
  std::istream* in = &std::cin;
  if (file != "-") {
    f.open(file, std::ios::binary);
    if (!f) {
      error = std::string("cannot read the file: ") + std::strerror(errno ? errno : ENOENT);
      return false;
    }
    in = &f;
  }
  text.assign(std::istreambuf_iterator<char>(*in), std::istreambuf_iterator<char>());
  if (in->bad()) {
    error = std::string("cannot read the file: ") + std::strerror(errno ? errno : EIO);
    return false;
  }
  return true;
}

void AddAnnotationCommands(CLI::App& json);  // ajo.cpp

namespace {

// "FILE:LINE:COLUMN: error: MESSAGE (byte N)", the byte being the reader's
// offset; lines and columns count from 1, columns in characters.
std::string ErrorLine(const std::string& file, const std::string& text, const std::string& message,
                      int64_t byte) {
  if (byte < 0) return InputName(file) + ": error: " + message;
  const size_t end = std::min<size_t>(static_cast<size_t>(byte), text.size());
  int64_t line = 1, column = 1;
  for (size_t i = 0; i < end; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\n') {
      ++line;
      column = 1;
    } else if ((c & 0xC0) != 0x80) {
      ++column;  // UTF-8 continuation bytes belong to the character before
    }
  }
  return InputName(file) + ":" + std::to_string(line) + ":" + std::to_string(column) +
         ": error: " + message + " (byte " + std::to_string(byte) + ")";
}

// Reads the file ("-": standard input) token by token; onToken runs after
// each consumed token, with the token that was consumed. Returns an empty text
// or the error line.
template <class OnToken>
std::string ReadAll(const std::string& file, OnToken onToken) {
  std::string text, error;
  // A read failure has no offset, hence -1.
  if (!ReadInput(file, text, error)) return ErrorLine(file, text, error, -1);
  rtl::TStringStream in(text);
  k::KJSONReader r(&in);
  try {
    for (;;) {
      // Peek shows the next token without taking it. onToken must consume it, and it returns false
      // to end the loop.
      const k::KJSONToken t = r.Peek();
      if (!onToken(r, t)) break;
    }
  } catch (const std::exception& e) {
    // Any exception from the reader or the callback becomes an error line at the reader's current
    // offset.
    return ErrorLine(file, text, e.what(), r.Position());
  }
  return "";
}

// Every file is checked even after a failure, and one failure makes the exit code 1. The ok lines
// go to standard output, and each error goes to standard error after a flush.
int RunCheck(const std::vector<std::string>& files) {
  int rc = kExitOk;
  for (const auto& file : files) {
    const std::string error = ReadAll(file, k::ConsumeToken);
    if (error.empty()) {
      std::cout << InputName(file) << ": ok\n";
    } else {
      std::cout.flush();
      std::cerr << error << "\n";
      rc = kExitFailed;
    }
  }
  return rc;
}

// The copy is built in memory and written out only if the whole read succeeded, so a bad file puts
// nothing on standard output. The writer's scope ends before out is read.
int RunFmt(const std::string& file, int indent) {
  rtl::TMemoryStream out;
  std::string error;
  {
    k::KJSONWriter w(&out);
    w.SetIndentLength(indent);
    w.SetLineBreak("\n");
    error = ReadAll(file, [&](k::KJSONReader& r, k::KJSONToken t) {
      // When CopyToken reports no more tokens, the writer is closed and the loop ends.
      if (k::CopyToken(r, w, t)) return true;
      w.Close();
      return false;
    });
  }
  if (!error.empty()) {
    std::cerr << error << "\n";
    return kExitFailed;
  }
  std::cout.write(reinterpret_cast<const char*>(out.Memory()), out.Size());
  std::cout << "\n";
  return kExitOk;
}

int RunPaths(const std::string& file) {
  const std::string error = ReadAll(file, [](k::KJSONReader& r, k::KJSONToken t) {
    const bool more = k::ConsumeToken(r, t);
    // The path is printed after a begin-object token is consumed, so fFullName names the object
    // just opened.
    if (t == k::jstoBeginObject) std::cout << r.fFullName << "\n";
    return more;
  });
  if (!error.empty()) {
    std::cout.flush();
    std::cerr << error << "\n";
    return kExitFailed;
  }
  return kExitOk;
}

}  // namespace

void AddJsonCommands(CLI::App& app) {
  auto* json = app.add_subcommand(
      "json", "Read and write JSON with the pull reader and the checking writer");
  // require_subcommand(1) makes CLI11 demand exactly one of check, fmt, paths or annotations.
  json->require_subcommand(1);

  auto files = std::make_shared<std::vector<std::string>>();
  auto* check = json->add_subcommand(
      "check", "Read each FILE (-: standard input) token by token; exit 1 if any fails");
  check->add_option("FILE", *files, "JSON files (-: standard input)")->required();
  check->callback([files] { ExitCode() = RunCheck(*files); });

  auto fmtFile = std::make_shared<std::string>();
  auto indent = std::make_shared<int>(0);
  auto* fmt = json->add_subcommand("fmt",
                                   "Write FILE again token by token to standard output, texts and "
                                   "numbers unchanged (LF line ends)");
  // The indent is limited to 0 through 64 spaces. 0, the default, writes compact output.
  fmt->add_option("--indent", *indent, "Spaces per level (0: compact)")
      ->check(CLI::Range(0, 64))
      ->capture_default_str();
  fmt->add_option("FILE", *fmtFile, "JSON file (-: standard input)")->required();
  fmt->callback([fmtFile, indent] { ExitCode() = RunFmt(*fmtFile, *indent); });

  auto pathsFile = std::make_shared<std::string>();
  auto* paths = json->add_subcommand(
      "paths", "Print the path of every object of FILE as the reader names it");
  paths->add_option("FILE", *pathsFile, "JSON file (-: standard input)")->required();
  paths->callback([pathsFile] { ExitCode() = RunPaths(*pathsFile); });

  AddAnnotationCommands(*json);
}

}  // namespace ktool
