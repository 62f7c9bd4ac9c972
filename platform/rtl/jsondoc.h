// The JSON document model: a tree of values that owns its children, keeps
// object members in document order and keeps number text as it was read.
//
//   auto v = rtl::TJSONValue::ParseJSONValue(text);   // nullptr: not JSON
//   if (auto* o = rtl::As<rtl::TJSONObject>(v.get()))
//     for (int i = 0; i < o->Count(); ++i) use(o->Pairs(i)->JsonString()->Value());
//   v->Format(4);                                      // indented text
//
// Strings are UTF-8. Output escapes quotes, backslashes and characters below
// 32; on request also every character above 127, as \u escapes of UTF-16 code
// units (bytes that are not well-formed UTF-8 are taken as Latin-1 there).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "rtl/exceptions.h"
#include "rtl/object.h"

namespace rtl {

// Raised by TJSONValue::Parse: the message names the fault and its byte offset.
RTL_DECLARE_EXCEPTION(EJSONParseError, Exception)

class TJSONValue;
using TJSONValuePtr = std::unique_ptr<TJSONValue>;

class TJSONValue : public TObject {
  RTL_CLASS(TJSONValue, TObject)
  // Nesting deeper than this is refused rather than recursed into.
  static constexpr int kMaxDepth = 512;

  // The value of the whole text (surrounding whitespace allowed); nullptr
  // for anything that is not one JSON value.
  static TJSONValuePtr ParseJSONValue(std::string_view text);
  // As ParseJSONValue, but raises EJSONParseError with the reason.
  static TJSONValuePtr Parse(std::string_view text);

  // The text form without quotes: a string's own text, a number's text,
  // "true", "false", "null"; empty for objects and arrays.
  virtual std::string Value() const { return {}; }
  // Compact JSON.
  std::string ToJSON(bool escapeNonAscii = false) const;
  std::string ToString() const { return ToJSON(false); }
  // Indented JSON, members and elements one per line.
  std::string Format(int indentation = 4, bool escapeNonAscii = false) const;
  virtual TJSONValuePtr Clone() const = 0;

  bool IsObject() const;
  bool IsArray() const;
  bool IsString() const;  // strings only, not numbers
  bool IsNumber() const;
  bool IsTrue() const;
  bool IsFalse() const;
  bool IsNull() const;
  // Neither object nor array.
  bool IsScalar() const { return !IsObject() && !IsArray(); }

  virtual void Write(std::string& out, bool escapeNonAscii, int indentation, int level) const = 0;
};

class TJSONString : public TJSONValue {
  RTL_CLASS(TJSONString, TJSONValue)
  TJSONString() = default;
  explicit TJSONString(std::string value) : fValue(std::move(value)) {}
  std::string Value() const override { return fValue; }
  const std::string& Text() const { return fValue; }
  void SetValue(std::string v) { fValue = std::move(v); }
  TJSONValuePtr Clone() const override;
  void Write(std::string& out, bool escapeNonAscii, int indentation, int level) const override;

 protected:
  std::string fValue;
};

// A number keeps the text it was read or made with.
class TJSONNumber : public TJSONString {
  RTL_CLASS(TJSONNumber, TJSONString)
  TJSONNumber() : TJSONString("0") {}
  explicit TJSONNumber(int64_t v);
  explicit TJSONNumber(double v);
  // Text already checked to be a JSON number.
  static std::unique_ptr<TJSONNumber> FromText(std::string text);
  double AsDouble() const;
  int64_t AsInt64() const;  // EConvertError when the text is no integer in range
  TJSONValuePtr Clone() const override;
  void Write(std::string& out, bool escapeNonAscii, int indentation, int level) const override;
};

class TJSONBool : public TJSONValue {
  RTL_CLASS(TJSONBool, TJSONValue)
  explicit TJSONBool(bool v = false) : fValue(v) {}
  bool AsBoolean() const { return fValue; }
  std::string Value() const override { return fValue ? "true" : "false"; }
  TJSONValuePtr Clone() const override;
  void Write(std::string& out, bool escapeNonAscii, int indentation, int level) const override;

 private:
  bool fValue;
};
class TJSONTrue : public TJSONBool {
  RTL_CLASS(TJSONTrue, TJSONBool)
  TJSONTrue() : TJSONBool(true) {}
  TJSONValuePtr Clone() const override { return std::make_unique<TJSONTrue>(); }
};
class TJSONFalse : public TJSONBool {
  RTL_CLASS(TJSONFalse, TJSONBool)
  TJSONFalse() : TJSONBool(false) {}
  TJSONValuePtr Clone() const override { return std::make_unique<TJSONFalse>(); }
};

class TJSONNull : public TJSONValue {
  RTL_CLASS(TJSONNull, TJSONValue)
  std::string Value() const override { return "null"; }
  TJSONValuePtr Clone() const override { return std::make_unique<TJSONNull>(); }
  void Write(std::string& out, bool escapeNonAscii, int indentation, int level) const override;
};

// A member: its key and its value, both owned.
class TJSONPair : public TObject {
  RTL_CLASS(TJSONPair, TObject)
  TJSONPair(std::string key, TJSONValuePtr value);
  TJSONString* JsonString() const { return fKey.get(); }
  TJSONValue* JsonValue() const { return fValue.get(); }
  // Replaces (and frees) the value.
  void SetJsonValue(TJSONValuePtr value) { fValue = std::move(value); }
  TJSONValuePtr TakeJsonValue() { return std::move(fValue); }
  std::unique_ptr<TJSONPair> Clone() const;

 private:
  std::unique_ptr<TJSONString> fKey;
  TJSONValuePtr fValue;
};
using TJSONPairPtr = std::unique_ptr<TJSONPair>;

class TJSONObject : public TJSONValue {
  RTL_CLASS(TJSONObject, TJSONValue)
  TJSONObject() = default;

  int Count() const { return static_cast<int>(fPairs.size()); }
  TJSONPair* Pairs(int index) const;  // ERangeError outside 0 .. Count-1
  // The first member of exactly this name; nullptr when there is none.
  TJSONPair* GetPairByName(std::string_view name) const;
  TJSONValue* GetValue(std::string_view name) const;
  // The first member whose name equals this one without regard to ASCII case.
  TJSONPair* FindPairIgnoreCase(std::string_view name) const;

  // Appends; returns this object for chaining.
  TJSONObject* AddPair(std::string name, TJSONValuePtr value);
  TJSONObject* AddPair(std::string name, std::string value);
  TJSONObject* AddPair(TJSONPairPtr pair);
  // Removes the first member of exactly this name and hands it over
  // (nullptr when there is none).
  TJSONPairPtr RemovePair(std::string_view name);
  // Replaces the whole member list, keeping the order given.
  void SetPairs(std::vector<TJSONPairPtr> pairs) { fPairs = std::move(pairs); }
  // Hands the members over, leaving the object empty.
  std::vector<TJSONPairPtr> TakePairs() { return std::move(fPairs); }

  TJSONValuePtr Clone() const override;
  void Write(std::string& out, bool escapeNonAscii, int indentation, int level) const override;

 private:
  std::vector<TJSONPairPtr> fPairs;
};

class TJSONArray : public TJSONValue {
  RTL_CLASS(TJSONArray, TJSONValue)
  TJSONArray() = default;
  int Count() const { return static_cast<int>(fItems.size()); }
  TJSONValue* Items(int index) const;  // ERangeError outside 0 .. Count-1
  TJSONArray* Add(TJSONValuePtr value);
  TJSONArray* Add(std::string value);
  TJSONValuePtr Remove(int index);

  TJSONValuePtr Clone() const override;
  void Write(std::string& out, bool escapeNonAscii, int indentation, int level) const override;

 private:
  std::vector<TJSONValuePtr> fItems;
};

// The JSON string literal of s, quotes included.
std::string JSONQuote(std::string_view s, bool escapeNonAscii = false);
void AppendJSONQuoted(std::string& out, std::string_view s, bool escapeNonAscii = false);

}  // namespace rtl
