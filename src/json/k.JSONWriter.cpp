#include "json/k.JSONWriter.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "rtl/formatsettings.h"
#include "rtl/rtti.h"
#include "rtl/sysutils.h"
#include "rtl/utf16.h"

namespace k {

RTL_REGISTER(KJSONStreamWriter, "k.JSONWriter") {}
RTL_REGISTER(KJSONWriter, "k.JSONWriter") {}

namespace {

// Logging seam of the unit: the process-wide main logger wisp.
void LogMainError(const std::string& context, const std::string& message) {
  (void)context;
  (void)message;
}

constexpr int64_t kChunk = 1048576;

// Bytes that leave the fast path of string escaping: the quote, the
// backslash, control characters and everything that is not ASCII.
struct TEscapeTable {
  bool e[256] = {};
  constexpr TEscapeTable() {
    for (int c = 0; c < 0x20; ++c) e[c] = true;
    for (int c = 0x80; c < 0x100; ++c) e[c] = true;
    e[static_cast<unsigned char>('"')] = true;
    e[static_cast<unsigned char>('\\')] = true;
  }
};
constexpr TEscapeTable kEscape;

// JSON numbers always carry "." as the decimal point: a "," there would
// split the number into two values.
const rtl::TFormatSettings& NumberTokenSettings() {
  static const rtl::TFormatSettings fs = [] {
    rtl::TFormatSettings s;
    s.DecimalSeparator = '.';
    s.ThousandSeparator = ',';
    return s;
  }();
  return fs;
}

// Writes \uXXXX with upper-case hexadecimal digits.
inline void WriteEscape(KJSONStreamWriter& w, unsigned v) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  char* p = w.Reserve(6);
  p[0] = '\\';
  p[1] = 'u';
  p[2] = kHex[(v >> 12) & 15];
  p[3] = kHex[(v >> 8) & 15];
  p[4] = kHex[(v >> 4) & 15];
  p[5] = kHex[v & 15];
  w.Commit(6);
}

}  // namespace

// ---------------------------------------------------------------- stream writer

KJSONStreamWriter::KJSONStreamWriter(rtl::TStream* AStream)
    : FStream(AStream),
      FWriteStream(std::make_unique<rtl::TMemoryStream>()),
      fStageMem(new char[kStage]),
      fStage(fStageMem.get()) {}

void KJSONStreamWriter::Flush() {
  if (fUsed == 0) return;
  FWriteStream->WriteBuffer(fStage, static_cast<int64_t>(fUsed));
  fUsed = 0;
}

KJSONStreamWriter::~KJSONStreamWriter() {
  try {
    Flush();
    FWriteStream->SetPosition(0);
    if (FStream) {
      const uint8_t* d = FWriteStream->Memory();
      const int64_t n = FWriteStream->Size();
      for (int64_t off = 0; off < n; off += kChunk) FStream->WriteBuffer(d + off, std::min(kChunk, n - off));
    }
  } catch (const std::exception& e) {
    // A destructor cannot pass the failure on; it is logged.
    LogMainError("KJSONStreamWriter", e.what());
  }
}

// ---------------------------------------------------------------- writer

KJSONWriter::KJSONWriter(rtl::TStream* AStream) : FWriter(std::make_unique<KJSONStreamWriter>(AStream)) {
  FSeparator = ":";
  PushScope(jscEmptyDocument);
}

KJSONWriter::~KJSONWriter() = default;

void KJSONWriter::PushScope(KJSONScope s) {
  if (FStackSize >= kJSONMaxStack) throw ETooManyDepthLevels();
  FStack[FStackSize++] = s;
}

KJSONScope KJSONWriter::PeekScope() const {
  if (FStackSize == 0) throw EEmptyJson();
  return FStack[FStackSize - 1];
}

void KJSONWriter::ReplaceTop(KJSONScope s) {
  if (FStackSize == 0) throw EEmptyJson();
  FStack[FStackSize - 1] = s;
}

void KJSONWriter::NewLine() {
  if (FIndent.empty()) return;
  FWriter->Write("\r\n");
  for (int i = 1; i < FStackSize; ++i) FWriter->Write(FIndent);
}

void KJSONWriter::BeforeValue(bool root) {
  switch (PeekScope()) {
    case jscEmptyDocument:
      if (!root) throw EObjectOrArrayExpected();
      ReplaceTop(jscNonEmptyDocument);
      break;
    case jscEmptyArray:
      ReplaceTop(jscNonEmptyArray);
      NewLine();
      break;
    case jscNonEmptyArray:
      FWriter->Write(',');
      NewLine();
      break;
    case jscDanglingName:
      FWriter->Write(FSeparator);
      ReplaceTop(jscNonEmptyObject);
      break;
    case jscNonEmptyDocument:
      throw EMultipleRootNotAllowed();
    case jscEmptyObject:
    case jscNonEmptyObject:
      throw EInvalidNesting();
  }
}

void KJSONWriter::BeforeName() {
  switch (PeekScope()) {
    case jscNonEmptyObject:
      FWriter->Write(',');
      break;
    case jscEmptyObject:
      break;
    default:
      throw ECannotWriteName();
  }
  NewLine();
  ReplaceTop(jscDanglingName);
}

void KJSONWriter::WritePendingName() {
  BeforeName();
  InternalWriteString(FDeferredName);
  FDeferredName.clear();
}

void KJSONWriter::OpenItem(KJSONScope s, char bracket) {
  BeforeValue(true);
  PushScope(s);
  FWriter->Write(bracket);
}

void KJSONWriter::CloseItem(KJSONScope empty, KJSONScope nonEmpty, char bracket) {
  const KJSONScope top = PeekScope();
  if (top != empty && top != nonEmpty) throw EInvalidNesting();
  if (!FDeferredName.empty()) throw EMissingValue();
  --FStackSize;
  if (top == nonEmpty) NewLine();
  FWriter->Write(bracket);
}

void KJSONWriter::ChopFullName() {
  try {
    const size_t last = fFullName.rfind('.');
    if (last != std::string::npos && std::count(fFullName.begin(), fFullName.end(), '.') > 1)
      fFullName.resize(last);
    else
      fFullName = "root";
  } catch (const std::exception& e) {
    LogMainError("ChopFullName", e.what());
  }
}

KJSONWriter& KJSONWriter::WriteBeginObject() {
  if (!FDeferredName.empty()) {
    fFullName += '.';
    fFullName += FDeferredName;
  } else if (!fObjName.empty()) {
    fFullName = "root." + fObjName;
  } else {
    fFullName = "root";
  }
  WriteDeferredName();
  OpenItem(jscEmptyObject, '{');
  return *this;
}

KJSONWriter& KJSONWriter::WriteEndObject() {
  ChopFullName();
  CloseItem(jscEmptyObject, jscNonEmptyObject, '}');
  return *this;
}

KJSONWriter& KJSONWriter::WriteBeginArray() {
  WriteDeferredName();
  OpenItem(jscEmptyArray, '[');
  return *this;
}

KJSONWriter& KJSONWriter::WriteEndArray() {
  CloseItem(jscEmptyArray, jscNonEmptyArray, ']');
  return *this;
}

KJSONWriter& KJSONWriter::WriteName(const std::string& name) {
  if (name.empty()) throw EEmptyName();
  if (!FDeferredName.empty()) throw EMissingValue();
  if (FStackSize == 0) throw EEmptyJson();
  FDeferredName = name;
  return *this;
}

void KJSONWriter::InternalWriteString(std::string_view s) {
  KJSONStreamWriter& w = *FWriter;
  w.Write('"');
  const size_t n = s.size();
  size_t i = 0;
  while (i < n) {
    size_t j = i;
    while (j < n && !kEscape.e[static_cast<unsigned char>(s[j])]) ++j;
    if (j > i) w.Write(s.substr(i, j - i));
    if (j == n) break;
    const unsigned char c = static_cast<unsigned char>(s[j]);
    if (c < 0x80) {
      WriteEscape(w, c);
      i = j + 1;
      continue;
    }
    size_t k = j;
    const char32_t cp = rtl::DecodeUtf8(s, k);  // invalid UTF-8 gives U+FFFD
    if (cp >= 0x10000) {
      WriteEscape(w, rtl::HighSurrogateOf(cp));
      WriteEscape(w, rtl::LowSurrogateOf(cp));
    } else {
      WriteEscape(w, cp);
    }
    i = k;
  }
  w.Write('"');
}

KJSONWriter& KJSONWriter::WriteString(std::string_view s) {
  WriteDeferredName();
  BeforeValue(false);
  InternalWriteString(s);
  return *this;
}

KJSONWriter& KJSONWriter::WriteRawString(std::string_view s) {
  WriteDeferredName();
  BeforeValue(false);
  FWriter->Write('"');
  FWriter->Write(s);
  FWriter->Write('"');
  return *this;
}

KJSONWriter& KJSONWriter::WriteInteger(int64_t v) {
  WriteDeferredName();
  BeforeValue(false);
  char* p = FWriter->Reserve(24);
  FWriter->Commit(static_cast<size_t>(std::to_chars(p, p + 24, v).ptr - p));
  return *this;
}

KJSONWriter& KJSONWriter::WriteDouble(double v) {
  WriteDeferredName();
  BeforeValue(false);
  const std::string text = rtl::FloatToStrF(v, rtl::ffGeneral, 15, 0, NumberTokenSettings());
  if (std::isfinite(v)) {
    FWriter->Write(text);
  } else {
    // NAN, INF and -INF are no JSON numbers; as text the reader's ReadDouble
    // still converts them back.
    InternalWriteString(text);
  }
  return *this;
}

KJSONWriter& KJSONWriter::WriteBoolean(bool b) {
  WriteDeferredName();
  BeforeValue(false);
  FWriter->Write(b ? std::string_view("true") : std::string_view("false"));
  return *this;
}

KJSONWriter& KJSONWriter::WriteNull() {
  WriteDeferredName();
  BeforeValue(false);
  FWriter->Write(std::string_view("null"));
  return *this;
}

void KJSONWriter::Close() {
  if (FStackSize > 1 || FStackSize == 0 || FStack[0] != jscNonEmptyDocument) throw EInvalidNesting();
  FClosed = true;
}

void KJSONWriter::SetIndentLength(int n) {
  if (n > 0) {
    FIndent.assign(static_cast<size_t>(n), ' ');
    FSeparator = ": ";
  } else {
    FIndent.clear();
    FSeparator = ":";
  }
}

}  // namespace k
