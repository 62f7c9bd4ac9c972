// ktool json annotations: a file through the annotated JSON parser.
#include <algorithm>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>

#include "ajo/k.ajo.h"
#include "ktool.h"

namespace ktool {

namespace {

// Standard output is flushed first, so that the error line follows anything already printed when
// both streams share a terminal. The failure code is returned so that callers can return it
// directly.
int Fail(const std::string& file, const std::string& message) {
  std::cout.flush();
  std::cerr << InputName(file) << ": error: " << message << "\n";
  return kExitFailed;
}

// Parses the whole input, builds the annotation info and applies the annotations. It then prints
// the document and a two-column table of the recorded annotations. The two converters are static,
// so they are constructed once and outlive each run.
int RunAnnotations(const std::string& file, bool noinfo) {
  // The built-in converters, registered by name like any other.
  static k::tAJCUpper upper;
  static k::tAJCNumber number;
  std::string text, error;
  if (!ReadInput(file, text, error)) return Fail(file, error);
  k::TAJInfo* info = nullptr;
  try {
    info = k::aJ->joInfo(rtl::TJSONValue::Parse(text));
    k::aJ->parse(info->jv(), noinfo);
  } catch (const std::exception& e) {
    return Fail(file, e.what());
  }
  const std::string out = info->jvString();
  // An empty text from jvString is taken to mean that the document holds an escape which cannot be
  // written back.
  if (out.empty())
    return Fail(file, "the document has an escape that cannot be undone (\\b or \\f)");
  std::cout << out << "\n";
  size_t width = 3;
  // The key column is at least 3 wide, the length of "key". With keys "a" and "order" the width is
  // 5, so the header is "key", two padding spaces, then "  value".
  for (const auto& [key, value] : *info->Props()) width = std::max(width, key.size());
  std::cout << "\n" << std::string("key") + std::string(width - 3, ' ') << "  value\n";
  for (const auto& [key, value] : *info->Props())
    std::cout << key << std::string(width - key.size(), ' ') << "  " << value << "\n";
  return kExitOk;
}

}  // namespace

void AddAnnotationCommands(CLI::App& json) {
  // The option targets live in shared pointers, because CLI11 writes to them and the callback
  // reads them after this function has returned.
  auto file = std::make_shared<std::string>();
  auto noinfo = std::make_shared<bool>(false);
  auto* cmd = json.add_subcommand(
      "annotations",
      "Apply the annotations of FILE ($field-dtype converts with a converter: upper, number; "
      "$field-order moves the member), print the document and the recorded annotations");
  cmd->add_flag("--noinfo", *noinfo, "Record no annotations of the top object");
  cmd->add_option("FILE", *file, "JSON file (-: standard input)")->required();
  cmd->callback([file, noinfo] { ExitCode() = RunAnnotations(*file, *noinfo); });
}

}  // namespace ktool
