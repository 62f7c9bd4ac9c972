/*
 * Implements the JSON value tree: output, cloning and lookup for each node kind, plus a
 * recursive-descent parser that builds a tree from text. Every node writes itself through the
 * virtual Write(out, escapeNonAscii, indentation, level). An indentation of -1 gives compact text;
 * any other value puts each member or element on its own line, indented by indentation times its
 * depth. Containers own their children through unique pointers, Clone makes deep copies, and
 * numbers keep the exact text they were built or parsed from. Parse raises EJSONParseError with
 * the byte offset of the failure, while ParseJSONValue turns that error into nullptr.
 */
#include "rtl/jsondoc.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "rtl/jsonattributes.h"
#include "rtl/rttibuilder.h"
#include "rtl/utf16.h"

namespace rtl {

RTL_REGISTER(TJSONValue, "System.JSON") {}
RTL_REGISTER(TJSONString, "System.JSON") {}
RTL_REGISTER(TJSONNumber, "System.JSON") {}
RTL_REGISTER(TJSONBool, "System.JSON") {}
RTL_REGISTER(TJSONTrue, "System.JSON") {}
RTL_REGISTER(TJSONFalse, "System.JSON") {}
RTL_REGISTER(TJSONNull, "System.JSON") {}
RTL_REGISTER(TJSONPair, "System.JSON") {}
RTL_REGISTER(TJSONObject, "System.JSON") {}
RTL_REGISTER(TJSONArray, "System.JSON") {}
RTL_REGISTER(TNoSerializeAttribute, "System.JSON") {}
RTL_REGISTER(TJsonNameAttribute, "System.JSON") {}
RTL_REGISTER(TJsonCommentAttribute, "System.JSON") {}

// --- output -----------------------------------------------------------------

namespace {
const char kHex[] = "0123456789ABCDEF";

void AppendU(std::string& out, uint32_t unit) {
  char buf[6] = {'\\',
                 'u',
                 kHex[(unit >> 12) & 0xF],
                 kHex[(unit >> 8) & 0xF],
                 kHex[(unit >> 4) & 0xF],
                 kHex[unit & 0xF]};
  out.append(buf, 6);
}

// Each line is indented by indentation times level spaces: 2 and 3 give 6 spaces.
void NewLine(std::string& out, int indentation, int level) {
  out += '\n';
  out.append(static_cast<size_t>(indentation) * static_cast<size_t>(level), ' ');
}
}  // namespace

void AppendJSONQuoted(std::string& out, std::string_view s, bool escapeNonAscii) {
  out += '"';
  size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x80) {
      if (!escapeNonAscii) {
        out += static_cast<char>(c);
        ++i;
        continue;
      }
      const size_t start = i;
      char32_t cp = DecodeUtf8(s, i);
      // A real U+FFFD takes three bytes, so a replacement char that came from any other length
      // marks a bad sequence.
      if (cp == kReplacementChar && i - start != 3) cp = c;  // a stray byte, read as Latin-1
      if (cp >= 0x10000) {
        AppendU(out, HighSurrogateOf(cp));
        AppendU(out, LowSurrogateOf(cp));
      } else {
        AppendU(out, static_cast<uint32_t>(cp));
      }
      continue;
    }
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20)
          AppendU(out, c);
        else
          out += static_cast<char>(c);
    }
    ++i;
  }
  out += '"';
}

std::string JSONQuote(std::string_view s, bool escapeNonAscii) {
  std::string r;
  // Reserves room for the two quotes and the unescaped text; escapes may grow the string past
  // that.
  r.reserve(s.size() + 2);
  AppendJSONQuoted(r, s, escapeNonAscii);
  return r;
}

std::string TJSONValue::ToJSON(bool escapeNonAscii) const {
  std::string r;
  Write(r, escapeNonAscii, -1, 0);
  return r;
}

std::string TJSONValue::Format(int indentation, bool escapeNonAscii) const {
  std::string r;
  // A negative indentation is clamped to 0, which still breaks lines but indents nothing; only
  // ToJSON produces compact text.
  Write(r, escapeNonAscii, indentation < 0 ? 0 : indentation, 0);
  return r;
}

bool TJSONValue::IsObject() const { return dynamic_cast<const TJSONObject*>(this) != nullptr; }
bool TJSONValue::IsArray() const { return dynamic_cast<const TJSONArray*>(this) != nullptr; }
bool TJSONValue::IsString() const {
  // TJSONNumber derives from TJSONString to share its text, so numbers must be excluded here.
  return dynamic_cast<const TJSONString*>(this) != nullptr && !IsNumber();
}
bool TJSONValue::IsNumber() const { return dynamic_cast<const TJSONNumber*>(this) != nullptr; }
bool TJSONValue::IsTrue() const {
  auto* b = dynamic_cast<const TJSONBool*>(this);
  return b && b->AsBoolean();
}
bool TJSONValue::IsFalse() const {
  auto* b = dynamic_cast<const TJSONBool*>(this);
  return b && !b->AsBoolean();
}
bool TJSONValue::IsNull() const { return dynamic_cast<const TJSONNull*>(this) != nullptr; }

TJSONValuePtr TJSONString::Clone() const { return std::make_unique<TJSONString>(fValue); }
void TJSONString::Write(std::string& out, bool escapeNonAscii, int, int) const {
  AppendJSONQuoted(out, fValue, escapeNonAscii);
}

TJSONNumber::TJSONNumber(int64_t v) : TJSONString(std::to_string(v)) {}

TJSONNumber::TJSONNumber(double v) {
  if (!std::isfinite(v)) {
    fValue = "null";  // JSON has no text for these
    return;
  }
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  fValue.assign(buf, r.ptr);
}

// The text is stored without checking, and Write copies it out directly, so it must already be a
// valid JSON number.
std::unique_ptr<TJSONNumber> TJSONNumber::FromText(std::string text) {
  auto n = std::make_unique<TJSONNumber>();
  n->fValue = std::move(text);
  return n;
}

// Conversion errors are ignored: unparsable text yields 0, and so does an out-of-range value such
// as "1e999", because from_chars then leaves d untouched.
double TJSONNumber::AsDouble() const {
  double d = 0;
  const char* b = fValue.data();
  std::from_chars(b, b + fValue.size(), d);
  return d;
}

int64_t TJSONNumber::AsInt64() const {
  int64_t v = 0;
  const char* b = fValue.data();
  // The whole text must be an integer, so "1.5", "1e3" or a value outside the int64 range raises
  // EConvertError.
  auto r = std::from_chars(b, b + fValue.size(), v);
  if (r.ec != std::errc() || r.ptr != b + fValue.size())
    throw EConvertError("'" + fValue + "' is not a valid integer value");
  return v;
}

// FromText copies the text, so a clone writes exactly the same digits.
TJSONValuePtr TJSONNumber::Clone() const { return FromText(fValue); }
void TJSONNumber::Write(std::string& out, bool, int, int) const { out += fValue; }

TJSONValuePtr TJSONBool::Clone() const { return std::make_unique<TJSONBool>(fValue); }
void TJSONBool::Write(std::string& out, bool, int, int) const { out += fValue ? "true" : "false"; }

void TJSONNull::Write(std::string& out, bool, int, int) const { out += "null"; }

// --- pairs, objects, arrays ----------------------------------------------------

TJSONPair::TJSONPair(std::string key, TJSONValuePtr value)
    : fKey(std::make_unique<TJSONString>(std::move(key))), fValue(std::move(value)) {}

std::unique_ptr<TJSONPair> TJSONPair::Clone() const {
  // A null value stays null in the copy, and Write prints it as null.
  return std::make_unique<TJSONPair>(fKey->Text(), fValue ? fValue->Clone() : nullptr);
}

TJSONPair* TJSONObject::Pairs(int index) const {
  if (index < 0 || index >= Count())
    throw ERangeError("JSON member index out of range (" + std::to_string(index) + ")");
  return fPairs[static_cast<size_t>(index)].get();
}

// The search is linear and case-sensitive and returns the first match. The parser keeps duplicate
// keys, so later pairs with the same name are not found here.
TJSONPair* TJSONObject::GetPairByName(std::string_view name) const {
  for (const auto& p : fPairs)
    if (p->JsonString()->Text() == name) return p.get();
  return nullptr;
}

TJSONValue* TJSONObject::GetValue(std::string_view name) const {
  TJSONPair* p = GetPairByName(name);
  return p ? p->JsonValue() : nullptr;
}

TJSONPair* TJSONObject::FindPairIgnoreCase(std::string_view name) const {
  // Only ASCII A-Z are folded, so letters outside ASCII must match byte for byte.
  auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
  for (const auto& p : fPairs) {
    const std::string& k = p->JsonString()->Text();
    if (k.size() != name.size()) continue;
    size_t i = 0;
    while (i < k.size() && lower(k[i]) == lower(name[i])) ++i;
    if (i == k.size()) return p.get();
  }
  return nullptr;
}

// There is no duplicate check. The value may be null and is then written as null. Returning this
// allows chained calls.
TJSONObject* TJSONObject::AddPair(std::string name, TJSONValuePtr value) {
  fPairs.push_back(std::make_unique<TJSONPair>(std::move(name), std::move(value)));
  return this;
}
TJSONObject* TJSONObject::AddPair(std::string name, std::string value) {
  return AddPair(std::move(name), std::make_unique<TJSONString>(std::move(value)));
}
TJSONObject* TJSONObject::AddPair(TJSONPairPtr pair) {
  // A null pair is ignored rather than stored.
  if (pair) fPairs.push_back(std::move(pair));
  return this;
}

// Removes only the first pair with that name and hands its ownership to the caller; nullptr means
// no pair was found.
TJSONPairPtr TJSONObject::RemovePair(std::string_view name) {
  for (auto it = fPairs.begin(); it != fPairs.end(); ++it) {
    if ((*it)->JsonString()->Text() == name) {
      TJSONPairPtr p = std::move(*it);
      fPairs.erase(it);
      return p;
    }
  }
  return nullptr;
}

TJSONValuePtr TJSONObject::Clone() const {
  auto o = std::make_unique<TJSONObject>();
  for (const auto& p : fPairs) o->fPairs.push_back(p->Clone());
  return o;
}

void TJSONObject::Write(std::string& out, bool escapeNonAscii, int indentation, int level) const {
  out += '{';
  // An empty object is "{}" even when indenting.
  if (fPairs.empty()) {
    out += '}';
    return;
  }
  bool first = true;
  for (const auto& p : fPairs) {
    if (!first) out += ',';
    first = false;
    // Each member starts a new line one level deeper, and the closing brace returns to the
    // object's own level. With indentation 2, {"a":1} becomes "{", "  \"a\": 1" and "}" on three
    // lines.
    if (indentation >= 0) NewLine(out, indentation, level + 1);
    AppendJSONQuoted(out, p->JsonString()->Text(), escapeNonAscii);
    out += indentation >= 0 ? ": " : ":";
    if (p->JsonValue())
      p->JsonValue()->Write(out, escapeNonAscii, indentation, level + 1);
    else
      out += "null";
  }
  if (indentation >= 0) NewLine(out, indentation, level);
  out += '}';
}

TJSONValue* TJSONArray::Items(int index) const {
  if (index < 0 || index >= Count())
    throw ERangeError("JSON element index out of range (" + std::to_string(index) + ")");
  return fItems[static_cast<size_t>(index)].get();
}

TJSONArray* TJSONArray::Add(TJSONValuePtr value) {
  // A null value is replaced by a TJSONNull, so elements are never null; Write and Clone
  // dereference them without a check.
  fItems.push_back(value ? std::move(value) : std::make_unique<TJSONNull>());
  return this;
}
TJSONArray* TJSONArray::Add(std::string value) {
  return Add(std::make_unique<TJSONString>(std::move(value)));
}

// Hands ownership of the element to the caller; the later elements shift down by one index.
TJSONValuePtr TJSONArray::Remove(int index) {
  if (index < 0 || index >= Count())
    throw ERangeError("JSON element index out of range (" + std::to_string(index) + ")");
  TJSONValuePtr v = std::move(fItems[static_cast<size_t>(index)]);
  fItems.erase(fItems.begin() + index);
  return v;
}

TJSONValuePtr TJSONArray::Clone() const {
  auto a = std::make_unique<TJSONArray>();
  for (const auto& v : fItems) a->fItems.push_back(v->Clone());
  return a;
}

void TJSONArray::Write(std::string& out, bool escapeNonAscii, int indentation, int level) const {
  out += '[';
  if (fItems.empty()) {
    out += ']';
    return;
  }
  bool first = true;
  for (const auto& v : fItems) {
    if (!first) out += ',';
    first = false;
    if (indentation >= 0) NewLine(out, indentation, level + 1);
    v->Write(out, escapeNonAscii, indentation, level + 1);
  }
  if (indentation >= 0) NewLine(out, indentation, level);
  out += ']';
}

// --- parsing ------------------------------------------------------------------

namespace {

// s is the input and i the current offset, shared by all routines. Each Parse routine starts with
// i on the first character of its value and leaves i just past that value.
class TParser {
 public:
  explicit TParser(std::string_view text) : s(text) {}

  // Only whitespace may surround the single value, so "1 2" fails with "text after the JSON
  // value".
  TJSONValuePtr Document() {
    SkipSpace();
    TJSONValuePtr v = ParseValue(0);
    SkipSpace();
    if (i != s.size()) Fail("text after the JSON value");
    return v;
  }

 private:
  [[noreturn]] void Fail(const std::string& what) const {
    throw EJSONParseError("Invalid JSON at offset " + std::to_string(i) + ": " + what);
  }

  // Only the four JSON whitespace characters are skipped.
  void SkipSpace() {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
  }

  bool Literal(const char* word) {
    const size_t n = std::strlen(word);
    // substr stops at the end of the text, so a truncated "tru" compares unequal and leads to the
    // unexpected-character error.
    if (s.substr(i, n) != word) return false;
    i += n;
    return true;
  }

  // depth counts the enclosing containers; a top-level object or array is checked at depth 1.
  TJSONValuePtr ParseValue(int depth) {
    if (i >= s.size()) Fail("a value is missing");
    switch (s[i]) {
      case '{':
        return ParseObject(depth + 1);
      case '[':
        return ParseArray(depth + 1);
      case '"':
        return std::make_unique<TJSONString>(ParseString());
      case 't':
        if (Literal("true")) return std::make_unique<TJSONTrue>();
        break;
      case 'f':
        if (Literal("false")) return std::make_unique<TJSONFalse>();
        break;
      case 'n':
        if (Literal("null")) return std::make_unique<TJSONNull>();
        break;
      default:
        if (s[i] == '-' || (s[i] >= '0' && s[i] <= '9')) return ParseNumber();
    }
    // This is also reached when a leading 't', 'f' or 'n' does not spell its whole word.
    Fail("unexpected character");
  }

  void CheckDepth(int depth) {
    // The depth check runs before any recursion, so deeply nested input fails instead of growing
    // the stack without limit.
    if (depth > TJSONValue::kMaxDepth)
      Fail("nested deeper than " + std::to_string(TJSONValue::kMaxDepth) + " levels");
  }

  TJSONValuePtr ParseObject(int depth) {
    CheckDepth(depth);
    ++i;  // {
    auto o = std::make_unique<TJSONObject>();
    SkipSpace();
    if (i < s.size() && s[i] == '}') {
      ++i;
      return o;
    }
    for (;;) {
      SkipSpace();
      // A trailing comma, as in {"a":1,}, fails here because a member name must follow the comma.
      if (i >= s.size() || s[i] != '"') Fail("a member name is missing");
      std::string key = ParseString();
      SkipSpace();
      if (i >= s.size() || s[i] != ':') Fail("':' is missing after a member name");
      ++i;
      SkipSpace();
      TJSONValuePtr v = ParseValue(depth);
      // Duplicate keys are all kept, in the order they appear.
      o->AddPair(std::move(key), std::move(v));
      SkipSpace();
      if (i < s.size() && s[i] == ',') {
        ++i;
        continue;
      }
      if (i < s.size() && s[i] == '}') {
        ++i;
        return o;
      }
      Fail("',' or '}' is missing");
    }
  }

  TJSONValuePtr ParseArray(int depth) {
    CheckDepth(depth);
    ++i;  // [
    auto a = std::make_unique<TJSONArray>();
    SkipSpace();
    if (i < s.size() && s[i] == ']') {
      ++i;
      return a;
    }
    for (;;) {
      SkipSpace();
      a->Add(ParseValue(depth));
      SkipSpace();
      if (i < s.size() && s[i] == ',') {
        ++i;
        continue;
      }
      if (i < s.size() && s[i] == ']') {
        ++i;
        return a;
      }
      Fail("',' or ']' is missing");
    }
  }

  int Hex4() {
    // i never passes s.size(), so this subtraction cannot wrap.
    if (s.size() - i < 4) Fail("a \\u escape is cut short");
    int v = 0;
    for (int k = 0; k < 4; ++k) {
      const char c = s[i + k];
      int d = (c >= '0' && c <= '9')   ? c - '0'
              : (c >= 'a' && c <= 'f') ? c - 'a' + 10
              : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                       : -1;
      if (d < 0) Fail("a \\u escape needs four hex digits");
      v = v * 16 + d;
    }
    i += 4;
    return v;
  }

  std::string ParseString() {
    ++i;  // opening quote
    std::string out;
    for (;;) {
      // Copies a run of plain bytes in one append. Raw UTF-8 bytes are passed through without
      // validation, and the run stops at a quote, a backslash or a control byte.
      const size_t run = i;
      while (i < s.size() && s[i] != '"' && s[i] != '\\' &&
             static_cast<unsigned char>(s[i]) >= 0x20)
        ++i;
      out.append(s.data() + run, i - run);
      if (i >= s.size()) Fail("a string is not closed");
      const char c = s[i];
      if (c == '"') {
        ++i;
        return out;
      }
      // JSON forbids raw bytes below 0x20 in strings; they must appear as escapes.
      if (c != '\\') Fail("a control character inside a string");
      ++i;
      if (i >= s.size()) Fail("a string is not closed");
      const char e = s[i++];
      switch (e) {
        case '"':
          out += '"';
          break;
        case '\\':
          out += '\\';
          break;
        case '/':
          out += '/';
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u': {
          char32_t cp = static_cast<char32_t>(Hex4());
          if (IsHighSurrogate(static_cast<char16_t>(cp)) && s.substr(i, 2) == "\\u") {
            const size_t back = i;
            i += 2;
            const auto lo = static_cast<char16_t>(Hex4());
            if (IsLowSurrogate(lo))
              cp = SurrogatePairToCodePoint(static_cast<char16_t>(cp), lo);
            else
              i = back;  // the next escape stands on its own
          }
          AppendUtf8(out, cp);  // a lone surrogate becomes U+FFFD
          break;
        }
        default:
          // Steps back so that the offset in the error points at the escape letter.
          --i;
          Fail("an unknown escape");
      }
    }
  }

  // Follows the JSON number grammar: an optional minus, then either "0" or digits without a
  // leading zero, then an optional fraction and an optional exponent. In "01" the number ends
  // after the "0" and the caller then fails on the "1". The text is stored verbatim, so long
  // integers keep all their digits.
  TJSONValuePtr ParseNumber() {
    const size_t start = i;
    if (s[i] == '-') ++i;
    auto digits = [&] {
      const size_t from = i;
      while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
      return i - from;
    };
    if (i < s.size() && s[i] == '0') {
      ++i;
    } else if (digits() == 0) {
      Fail("a number needs digits");
    }
    if (i < s.size() && s[i] == '.') {
      ++i;
      if (digits() == 0) Fail("a number needs digits after '.'");
    }
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
      ++i;
      if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
      if (digits() == 0) Fail("a number needs digits in its exponent");
    }
    return TJSONNumber::FromText(std::string(s.substr(start, i - start)));
  }

  std::string_view s;
  size_t i = 0;
};

}  // namespace

TJSONValuePtr TJSONValue::Parse(std::string_view text) { return TParser(text).Document(); }

TJSONValuePtr TJSONValue::ParseJSONValue(std::string_view text) {
  // Only parse errors become nullptr; any other exception still propagates.
  try {
    return Parse(text);
  } catch (const EJSONParseError&) {
    return nullptr;
  }
}

}  // namespace rtl
