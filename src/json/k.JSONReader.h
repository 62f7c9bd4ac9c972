// Unit k.JSONReader: a pull reader for JSON text that keeps the dotted path
// (root, root.Font, ...) of the object being read.
//
// Input bytes are characters one to one: 0x00-0x7F ASCII, 0x80-0xFF Latin-1.
// Strings handed out are UTF-8; \u escapes are UTF-16 code units, a surrogate
// pair becomes one code point and a lone surrogate becomes U+FFFD.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "rtl/exceptions.h"
#include "rtl/object.h"
#include "rtl/stream.h"

namespace k {

class tLogTest;

// An exception of the reader and writer with one fixed message.
#define K_JSON_EXCEPTION(Name, Text)                                  \
  class Name : public ::rtl::Exception {                              \
   public:                                                            \
    Name() : ::rtl::Exception(Text) {}                                \
    const char* ClassName() const noexcept override { return #Name; } \
  };

enum KJSONToken : uint8_t {
  jstoBeginObject,
  jstoEndObject,
  jstoBeginArray,
  jstoEndArray,
  jstoName,
  jstoBoolean,
  jstoNull,
  jstoText,
  jstoNumber,
  jstoEOF
};

enum KJSONState : uint8_t {
  jstNone,
  jstBeginObject,
  jstEndObject,
  jstBeginArray,
  jstEndArray,
  jstTrue,
  jstFalse,
  jstNull,
  jstDoubleQuoted,
  jstBuffered,
  jstDoubleQuotedName,
  jstInt64,
  jstNumber,
  jstEOF
};

enum KJSONScope : uint8_t {
  jscEmptyDocument,
  jscEmptyArray,
  jscEmptyObject,
  jscNonEmptyDocument,
  jscNonEmptyArray,
  jscNonEmptyObject,
  jscDanglingName
};

enum KJSONNumberState : uint8_t {
  jnstNone,
  jnstSign,
  jnstDigit,
  jnstDecimal,
  jnstFraction,
  jnstExpE,
  jnstExpSign,
  jnstExpDigit
};

// Scope entries of the reader and writer, the document scope included.
inline constexpr int kJSONMaxStack = 256;
// Longest number literal the reader accepts.
inline constexpr int kJSONMaxNumber = 254;

// The character source: the whole input in memory, read by position.
class KJSONStreamReader : public rtl::TObject {
  RTL_CLASS(KJSONStreamReader, rtl::TObject)
  K_JSON_EXCEPTION(EEndOfInputReached, "End of JSON input reached.")

  // Takes AStream from its current position to its end, leaving the stream
  // at its end. A memory stream is read where it lies, without a copy: it
  // must stay unchanged while the reader lives. Any other stream is read
  // into a buffer of its size (no zero-fill), grown only when the stream
  // holds more than it announced.
  explicit KJSONStreamReader(rtl::TStream* AStream);
  ~KJSONStreamReader() override;

  // The character at the position, advancing; 0 at the end (staying there).
  uint8_t ReadChar() { return fPos < fSize ? fData[fPos++] : 0; }
  uint8_t PeekChar() const { return fPos < fSize ? fData[fPos] : 0; }
  uint8_t NextChar() {
    if (fPos >= fSize) throw EEndOfInputReached();
    return fData[fPos++];
  }
  void Backup(uint8_t) {
    if (fPos > 0) --fPos;
  }
  void MoveNext(int64_t n) { fPos = fPos + n < fSize ? fPos + n : fSize; }
  bool Eof() const { return fPos >= fSize; }

  // Byte offset of the position, and the raw buffer it indexes.
  int64_t Position() const { return fPos; }
  void SetPosition(int64_t p) { fPos = p < 0 ? 0 : (p > fSize ? fSize : p); }
  int64_t Size() const { return fSize; }
  const uint8_t* Data() const { return fData; }

 private:
  friend class KJSONReader;
  struct TFree {
    void operator()(uint8_t* p) const;
  };
  rtl::TStream* FStream;
  // The copy of a stream that is not in memory.
  std::unique_ptr<uint8_t, TFree> FReadBuffer;
  const uint8_t* fData = nullptr;
  int64_t fSize = 0;
  int64_t fPos = 0;
};

class KJSONReader : public rtl::TObject {
  RTL_CLASS(KJSONReader, rtl::TObject)
  class EInvalidStateException : public rtl::Exception {
   public:
    explicit EInvalidStateException(KJSONState expected);
    const char* ClassName() const noexcept override { return "EInvalidStateException"; }
  };
  K_JSON_EXCEPTION(EUnterminatedArray, "Unterminated array")
  K_JSON_EXCEPTION(EUnterminatedObject, "Unterminated object")
  K_JSON_EXCEPTION(ENameExpected, "Name expected")
  K_JSON_EXCEPTION(EColonExpected, "Colon expected")
  K_JSON_EXCEPTION(EMultipleRootNotAllowed, "Multiple root values not allowed")
  K_JSON_EXCEPTION(EExpectedValue, "Value expected but invalid character found")
  K_JSON_EXCEPTION(EObjectOrArrayExpected, "Object or array expected as top-level value")
  K_JSON_EXCEPTION(ETooManyDepthLevels, "Maximum level of nested structured reached.")

  explicit KJSONReader(rtl::TStream* AStream);
  ~KJSONReader() override;
  // The class logger.
  tLogTest& wisp() const;

  KJSONToken Peek() { return kTokenOf[NextPeek()]; }
  // False before the end of an object or array and at the end of the document.
  bool HasNext();
  bool IsNull() { return Peek() == jstoNull; }
  bool Eof() { return Peek() == jstoEOF; }

  void ReadBeginObject();
  void ReadEndObject();
  void ReadBeginArray();
  void ReadEndArray();
  void ReadNull();
  // The name, kept in fDeferredName: valid until the next ReadName or ReadEndObject.
  const std::string& ReadName();
  std::string ReadString();
  // The same text as ReadString without a string of its own: plain text is
  // a view of the input, other text of a buffer of the reader. Valid until
  // the next call on the reader.
  std::string_view ReadStringView();
  bool ReadBoolean();
  int32_t ReadInteger();
  int64_t ReadInt64();
  double ReadDouble();
  // The text of the pending number token exactly as it stands in the input
  // (already checked against the number grammar): -0, 1e400 and integers of
  // any length pass unchanged.
  std::string ReadNumberText();
  // The pending name, without consuming it.
  std::string PeekName();
  void SkipValue();

  // The path s without its last component; "root" at the top.
  std::string ChopName(const std::string& s);

  // The pending state behind Peek (jstInt64 or jstNumber for a number).
  KJSONState PeekedState() { return NextPeek(); }

  // Byte offset of the read position (where an error was found).
  int64_t Position() const { return FReader->Position(); }
  int Depth() const { return FStackSize - 1; }

  std::string fFullName;
  std::string fDeferredName;
  std::string fObjName;

 private:
  KJSONState NextPeek() { return FPeeked != jstNone ? FPeeked : (FPeeked = DoPeek()); }
  KJSONState DoPeek();
  // The syntax errors of a peek and of the number scanner, raised out of
  // line so that those stay small; p is the position reported.
  enum TSyntaxError : uint8_t {
    kColonExpected,
    kUnterminatedObject,
    kNameExpected,
    kUnterminatedArray,
    kMultipleRoot,
    kObjectOrArrayExpected,
    kExpectedValue,
    kEndOfInput
  };
  [[noreturn]] __attribute__((noinline, cold)) void FailAt(int64_t p, TSyntaxError e);
  KJSONState PeekKeyword(uint8_t c);
  // ReadDouble beyond its common cases.
  __attribute__((noinline)) double ReadDoubleSlow();
  // The number starting at start, the read position.
  KJSONState PeekNumber(uint8_t c, int64_t start);
  void PushScope(KJSONScope s);
  uint8_t NextNonWhitespace();
  void SkipChar() { FReader->MoveNext(1); }
  // True when only whitespace is left (consumed).
  bool SkipWhitespaceUntilEnd();
  // Raw text up to the closing quote, which is consumed; escapes stay as written.
  // plain: the text holds no escape and no byte from 0x80 up.
  // kind: kPlain (ASCII only), kNonAscii (bytes from 0x80 up, no escape) or kEscaped.
  enum { kPlain, kNonAscii, kEscaped };
  std::string_view InternalReadQuoted(int* kind = nullptr);
  std::string ReadQuoted() { return std::string(InternalReadQuoted()); }
  void SkipQuoted() { InternalReadQuoted(); }
  // Raw text of the pending value for a numeric conversion.
  void BufferPending();
  double BufferedToDouble();
  int64_t BufferedToInt64(bool is32);
  // ReadInteger (is32) and ReadInt64.
  int64_t ReadWhole(bool is32);
  void EnterObjectPath();
  static void ChopInPlace(std::string& s);
  // Raw quoted text to UTF-8 in out (escapes decoded, Latin-1 mapped).
  static void Decode(std::string_view raw, int kind, std::string& out);
  // The text of the pending number (jstNumber), ended by a 0 character.
  const char* NumberText();

  static constexpr KJSONToken kTokenOf[] = {
      jstoEOF,     jstoBeginObject, jstoEndObject, jstoBeginArray, jstoEndArray,
      jstoBoolean, jstoBoolean,     jstoNull,      jstoText,       jstoText,
      jstoName,    jstoNumber,      jstoNumber,    jstoEOF};

  std::unique_ptr<KJSONStreamReader> FReader;
  KJSONScope FStack[kJSONMaxStack];
  int32_t FStackSize;
  KJSONState FPeeked;
  int64_t FPeekedInt64 = 0;
  char FPeekedNumber[kJSONMaxStack] = {};
  int32_t FPeekedNumberLength = 0;
  // Where the pending number starts in the input; its text is copied to
  // FPeekedNumber only when asked for.
  int64_t FPeekedNumberStart = 0;
  bool FPeekedNumberCopied = false;
  // The pending number as sign, at most 19 significant digits and a power
  // of ten, when it has that form (FPeekedDecimal).
  bool FPeekedDecimal = false;
  bool FPeekedNegative = false;
  int32_t FPeekedExp10 = 0;
  uint64_t FPeekedMantissa = 0;
  std::string FPeekedString;
  // The text behind the last ReadStringView that is not a view of the input.
  std::string FViewText;
  // FPeekedString came from a number token, which always uses "." as the decimal point.
  bool FBufferedIsNumber = false;
};

// Decodes the escapes of raw reader text (bytes as Latin-1 characters) into
// UTF-8. Raises "Unexpected end of string" and "Invalid code at position %s".
void KJSONUnescape(std::string_view raw, std::string& out);
std::string KJSONUnescape(std::string_view raw);

}  // namespace k
