/*
 * Registers the TJSerial wrapper and provides helpers around TJsonSerializer: saving objects as
 * JSON to files written atomically, loading files with whitespace outside string literals removed,
 * and downloading files over HTTP. Each operation makes a fresh serializer through GetSz. Its
 * level and options come from the options passed to the call, or otherwise from the wrapper's
 * soLevel and so. The unit initialization registers the classes, creates the shared GSZ and hooks
 * the logging configuration's file reader and writer.
 */
#include "util/libKJson.h"

#include <fstream>
#include <iterator>

#include "log/liblogtest.config.h"
#include "rtl/files.h"
#include "rtl/rtti.h"
#include "rtl/regex.h"
#include "rtl/rttibuilder.h"
#include "util/libdl.h"

namespace k {

RTL_REGISTER(TJSerial, "libKJson") {}

namespace {
// Whitespace outside string literals: a literal is a quote, then characters
// other than a quote or backslash or a backslash and any character, then a
// quote. Written possessive, which matches exactly the same text without
// keeping backtracking state for every character of a long literal.
const rtl::TRegEx& Whitespace() {
  // Built once on first use and never freed.
  static const rtl::TRegEx* re = new rtl::TRegEx(R"(("(?:[^"\\]++|\\.)*+")|\s+)");
  return *re;
}
}  // namespace

std::string StripJsonWhitespace(const std::string& text) {
  // Each match is replaced by group 1, so a string literal is put back as it was and a whitespace
  // run, which has no group 1, disappears. For example { "a b" : 1 } becomes {"a b":1}.
  return Whitespace().Replace(text, "$1");
}

int StringtoFile(const std::string& astring, const std::string& afilename) {
  try {
    const std::string dir = rtl::ExtractFileDir(afilename);
    // An empty directory part means a bare file name with no folder to create; a missing directory
    // is created before writing.
    if (!dir.empty() && !rtl::DirectoryExists(dir) && !rtl::ForceDirectories(dir))
      throw rtl::EInOutError("Cannot create directory " + dir);
    rtl::WriteFileAtomically(afilename, astring);
    return 0;
  } catch (const std::exception& e) {
    // Failures are logged only when the wisp logger is set, and are always reported as -1 instead
    // of thrown.
    if (wisp) wisp->error("Stringtofile", std::string(e.what()), kError);
    return -1;
  }
}

// Returns -1 when the file is missing and 2 when opening, reading or decoding fails; astring is
// changed only on success, which returns 0.
int StringFromFile(std::string& astring, const std::string& afilename) {
  if (!rtl::FileExists(afilename)) return -1;
  try {
    std::ifstream in(afilename, std::ios::binary);
    if (!in) return 2;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return 2;
    astring = rtl::DecodeText(bytes);
    return 0;
  } catch (const std::exception&) {
    return 2;
  }
}

std::unique_ptr<TJsonSerializer> TJSerial::GetSz(tSerializeroptions* aSerialOptions) const {
  // Options given to the call choose public or published level, so LevelPublic true gives
  // slPublic. Without options the wrapper's soLevel applies.
  const TSerialLevel level =
      aSerialOptions ? (aSerialOptions->LevelPublic() ? slPublic : slPublished) : soLevel;
  auto sz = std::make_unique<TJsonSerializer>(level, true);
  // The call's options win over the wrapper's so; with neither, SetO is not called.
  if (tSerializeroptions* o = aSerialOptions ? aSerialOptions : so) sz->SetO(o);
  return sz;
}

std::unique_ptr<tSerializeroptions> TJSerial::makeso(rtl::TObject* aobject) const {
  auto o = std::make_unique<tSerializeroptions>();
  o->SetaObject(aobject);
  return o;
}

// Any serialization error yields an empty string.
std::string TJSerial::GetJS(rtl::TObject* aobject, tSerializeroptions* aSerialOptions) const {
  try {
    return GetSz(aSerialOptions)->ObjectToJson(aobject, true);
  } catch (const std::exception&) {
    return {};
  }
}

std::string TJSerial::GetJSRaw(rtl::TObject* aobject, tSerializeroptions* aSerialOptions) const {
  try {
    return GetSz(aSerialOptions)->ObjectToJsonString(aobject, false);
  } catch (const std::exception&) {
    return {};
  }
}

// Unlike GetJS, serializer errors propagate here; only a failed file write becomes false.
bool TJSerial::SaveObject(rtl::TObject* aobject, const std::string& fn,
                          tSerializeroptions* aSerialOptions) const {
  const std::string text = GetSz(aSerialOptions)->ObjectToJsonString(aobject, false);
  return StringtoFile(text, fn) == 0;
}

bool TJSerial::SaveObjectGetJS(rtl::TObject* aobject, const std::string& fn, std::string& aJS,
                               tSerializeroptions* aSerialOptions) const {
  // aJS is assigned before the write, so the caller gets the text even when the write fails.
  aJS = GetSz(aSerialOptions)->ObjectToJsonString(aobject, true);
  return StringtoFile(aJS, fn) == 0;
}

// StringFromFile's result code is ignored, so an unreadable file leaves text empty and gives an
// empty result.
std::string TJSerial::LoadJSFile(const std::string& fn) const {
  if (!rtl::FileExists(fn)) return {};
  std::string text;
  StringFromFile(text, fn);
  return StripJsonWhitespace(text);
}

std::string TJSerial::Loadobject(rtl::TObject* aobject, const std::string& fn,
                                 tSerializeroptions* aSerialOptions) const {
  const std::string J = LoadJSFile(fn);
  // An empty J covers a missing, unreadable, empty or whitespace-only file; nothing is
  // deserialized then.
  if (J.empty()) {
    wisp().error("Could not load", fn, kError);
    return {};
  }
  GetSz(aSerialOptions)->JsonToObject(aobject, J);
  return J;
}

std::string TJSerial::LoadobjectJS(rtl::TObject* aobject, const std::string& J,
                                   tSerializeroptions* aSerialOptions) const {
  // The stripped text both feeds the serializer and is returned.
  if (J.empty()) return {};
  const std::string stripped = StripJsonWhitespace(J);
  GetSz(aSerialOptions)->JsonToObject(aobject, stripped);
  return stripped;
}

// Drops every double quote, including escaped ones.
std::string TJSerial::Clean(const std::string& s) {
  std::string r;
  r.reserve(s.size());
  for (char c : s)
    if (c != '"') r += c;
  return r;
}

bool TJSerial::downloadfile(const std::string& aURL, const std::string& afn) const {
  try {
    if (afn.empty()) throw rtl::EFCreateError("Cannot create file \"\". No file name");
    net::TNetHTTPClient client;
    // Only status 200 counts as success. Any other status is logged as an error, and any
    // exception, including the one for an empty file name, is logged and gives false.
    if (GetToFile(client, aURL, afn, false).StatusCode == 200) {
      wisp().Send("Downloaded " + aURL, kNormal);
      return true;
    }
    wisp().error("Failed to download " + aURL, kError);
    return false;
  } catch (const std::exception& e) {
    wisp().Send("Error downloading " + std::string(e.what()), kNormal);
    return false;
  }
}

void libKJsonInitialization() {
  rtl::RegisterClass<TJSerial>();
  rtl::RegisterClass<tSerializeroptions>();
  rtl::RegisterClass<TJsonSerializer>();
  // The guard keeps an existing GSZ when initialization runs again.
  if (!GSZ) GSZ = new TJSerial();  // lives until the process ends
  // The logging configuration file is read with a fresh TJSerial and written
  // with the shared one, both without options.
  tLogCFG::FileReader = [](tLogCFG& cfg, const std::string& fn) {
    TJSerial().Loadobject(&cfg, fn, nullptr);
  };
  tLogCFG::FileWriter = [](tLogCFG& cfg, const std::string& fn) {
    return GSZ->SaveObject(&cfg, fn, nullptr);
  };
}

}  // namespace k
