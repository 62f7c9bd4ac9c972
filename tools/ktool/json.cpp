// ktool json check, fmt and paths (and annotations, in ajo.cpp): the JSON pull reader and checking
// writer.
#include <unistd.h>

#include <iostream>
#include <memory>

#include "json/k.JSONCopy.h"
#include "json/k.JSONReader.h"
#include "json/k.JSONWriter.h"
#include "ktool.h"
#include "rtl/stream.h"

namespace ktool {

void AddAnnotationCommands(CLI::App& json);  // ajo.cpp

namespace {

// "FILE: error: MESSAGE (byte N)", the byte being the reader's offset.
std::string ErrorLine(const std::string& file, const std::string& message, int64_t byte) {
  std::string line = file + ": error: " + message;
  if (byte >= 0) line += " (byte " + std::to_string(byte) + ")";
  return line;
}

// Reads the file token by token; onToken runs after each consumed token, with
// the token that was consumed. Returns an empty text or the error line.
template <class OnToken>
std::string ReadAll(const std::string& file, OnToken onToken) {
  std::unique_ptr<k::KJSONReader> r;
  try {
    rtl::TFileStream f(file, rtl::fmOpenRead);
    r = std::make_unique<k::KJSONReader>(&f);
  } catch (const std::exception& e) {
    return ErrorLine(file, e.what(), -1);
  }
  try {
    for (;;) {
      const k::KJSONToken t = r->Peek();
      if (!onToken(*r, t)) break;
    }
  } catch (const std::exception& e) {
    return ErrorLine(file, e.what(), r->Position());
  }
  return "";
}

int RunCheck(const std::vector<std::string>& files) {
  int rc = kExitOk;
  for (const auto& file : files) {
    const std::string error = ReadAll(file, k::ConsumeToken);
    if (error.empty()) {
      std::cout << file << ": ok\n";
    } else {
      std::cout << error << "\n";
      rc = kExitFailed;
    }
  }
  return rc;
}

int RunFmt(const std::string& file, int indent) {
  rtl::TMemoryStream out;
  std::string error;
  {
    k::KJSONWriter w(&out);
    w.SetIndentLength(indent);
    error = ReadAll(file, [&](k::KJSONReader& r, k::KJSONToken t) {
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
  json->require_subcommand(1);

  auto files = std::make_shared<std::vector<std::string>>();
  auto* check = json->add_subcommand("check", "Read each FILE token by token; exit 1 if any fails");
  check->add_option("FILE", *files, "JSON files")->required();
  check->callback([files] { ExitCode() = RunCheck(*files); });

  auto fmtFile = std::make_shared<std::string>();
  auto indent = std::make_shared<int>(0);
  auto* fmt = json->add_subcommand("fmt", "Write FILE again token by token to standard output");
  fmt->add_option("--indent", *indent, "Spaces per level (0: compact)")
      ->check(CLI::Range(0, 64))
      ->capture_default_str();
  fmt->add_option("FILE", *fmtFile, "JSON file")->required();
  fmt->callback([fmtFile, indent] { ExitCode() = RunFmt(*fmtFile, *indent); });

  auto pathsFile = std::make_shared<std::string>();
  auto* paths = json->add_subcommand(
      "paths", "Print the path of every object of FILE as the reader names it");
  paths->add_option("FILE", *pathsFile, "JSON file")->required();
  paths->callback([pathsFile] { ExitCode() = RunPaths(*pathsFile); });

  AddAnnotationCommands(*json);
}

}  // namespace ktool
