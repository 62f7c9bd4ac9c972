// Unit k.JSONWriter: writes JSON text token by token, checks that the calls
// form one well-nested document, and keeps the dotted path of the object
// being written. Output is plain ASCII; it reaches the target stream in one
// piece when the writer is freed.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "json/k.JSONReader.h"
#include "rtl/exceptions.h"
#include "rtl/object.h"
#include "rtl/stream.h"

namespace k {

// The character sink: collects the text and delivers it when freed.
class KJSONStreamWriter : public rtl::TObject {
  RTL_CLASS(KJSONStreamWriter, rtl::TObject)
  explicit KJSONStreamWriter(rtl::TStream* AStream);
  // Copies everything written to the target stream at its position.
  ~KJSONStreamWriter() override;

  void Write(std::string_view s) {
    const size_t n = s.size();
    if (n <= 16 && n <= fCapacity - fUsed) {
      // Short texts (names, separators) without a call.
      char* p = fBuf + fUsed;
      const char* q = s.data();
      if (n >= 8) {
        std::memcpy(p, q, 8);
        std::memcpy(p + n - 8, q + n - 8, 8);
      } else if (n >= 4) {
        std::memcpy(p, q, 4);
        std::memcpy(p + n - 4, q + n - 4, 4);
      } else if (n > 0) {
        p[0] = q[0];
        p[n / 2] = q[n / 2];
        p[n - 1] = q[n - 1];
      }
      fUsed += n;
      return;
    }
    std::memcpy(Reserve(n), s.data(), n);
    fUsed += n;
  }
  void Write(char c) {
    if (fUsed == fCapacity) Grow(1);
    fBuf[fUsed++] = c;
  }
  // Room for n more characters at the end of the text, to be committed with Commit.
  char* Reserve(size_t n) {
    if (n > fCapacity - fUsed) Grow(n);
    return fBuf + fUsed;
  }
  void Commit(size_t n) { fUsed += n; }
  // The first allocation; the text then grows geometrically.
  static constexpr size_t kStage = 65536;

 private:
  struct TFree {
    void operator()(char* p) const;
  };
  // Room for n more characters, keeping what is written.
  void Grow(size_t n);
  rtl::TStream* FStream;
  // The text written so far, fUsed of fCapacity characters.
  std::unique_ptr<char, TFree> FText;
  char* fBuf;
  size_t fCapacity;
  size_t fUsed = 0;
};

class KJSONWriter : public rtl::TObject {
  RTL_CLASS(KJSONWriter, rtl::TObject)
  K_JSON_EXCEPTION(ECannotWriteName, "Cannot write name in current Json scope")
  K_JSON_EXCEPTION(EMultipleRootNotAllowed, "Multiple root values not allowed")
  K_JSON_EXCEPTION(EObjectOrArrayExpected, "Object or array expected as top-level value")
  K_JSON_EXCEPTION(EInvalidNesting, "Invalid nesting. Not all arrays/objects were properly closed.")
  K_JSON_EXCEPTION(EMissingValue, "Json value missing")
  K_JSON_EXCEPTION(ETooManyDepthLevels, "Maximum level of nested structured reached.")
  K_JSON_EXCEPTION(EEmptyJson, "Json is still empty. Cannot perform operation.")
  K_JSON_EXCEPTION(EEmptyName, "Cannot write empty name")

  explicit KJSONWriter(rtl::TStream* AStream);
  // Frees the sink, which delivers the text.
  ~KJSONWriter() override;
  // The class logger.
  tLogTest& wisp() const;

  KJSONWriter& WriteBeginObject();
  KJSONWriter& WriteEndObject();
  KJSONWriter& WriteBeginArray();
  KJSONWriter& WriteEndArray();
  KJSONWriter& WriteName(const std::string& name);
  KJSONWriter& WriteString(std::string_view s);
  KJSONWriter& WriteRawString(std::string_view s);
  KJSONWriter& WriteInteger(int64_t v);
  KJSONWriter& WriteDouble(double v);
  // A number token given as text, written as it is (a reader's ReadNumberText
  // keeps -0, 1e400 and long integers exact). Text outside the JSON number
  // grammar raises EConvertError and writes nothing.
  KJSONWriter& WriteNumberText(std::string_view text);
  KJSONWriter& WriteBoolean(bool b);
  KJSONWriter& WriteNull();
  void Close();

  void SetIndentLength(int n);
  int GetIndentLength() const { return static_cast<int>(FIndent.size()); }
  // What ends a line when indenting: CR LF unless set ("\n" for LF).
  void SetLineBreak(std::string_view s) { FLineBreak.assign(s); }
  const std::string& GetLineBreak() const { return FLineBreak; }
  bool Closed() const { return FClosed; }

  std::string FDeferredName;
  std::string fFullName;
  std::string fObjName;

 private:
  void PushScope(KJSONScope s);
  KJSONScope PeekScope() const {
    if (FStackSize == 0) throw EEmptyJson();
    return FStack[FStackSize - 1];
  }
  void ReplaceTop(KJSONScope s) {
    if (FStackSize == 0) throw EEmptyJson();
    FStack[FStackSize - 1] = s;
  }
  void BeforeName();
  void BeforeValue(bool root);
  void OpenItem(KJSONScope s, char bracket);
  void CloseItem(KJSONScope empty, KJSONScope nonEmpty, char bracket);
  void NewLine() {
    if (!FIndent.empty()) WriteLineBreak();
  }
  void WriteLineBreak();
  void WriteDeferredName() {
    if (!FDeferredName.empty()) WritePendingName();
  }
  void WritePendingName();
  void InternalWriteString(std::string_view s);
  void InternalWriteLongString(std::string_view s);
  void ChopFullName();

  std::unique_ptr<KJSONStreamWriter> FWriter;
  KJSONScope FStack[kJSONMaxStack];
  int32_t FStackSize = 0;
  std::string FIndent;
  std::string FSeparator;
  std::string FLineBreak;
  bool FClosed = false;
};

}  // namespace k
