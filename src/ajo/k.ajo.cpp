/*
 * Strips annotation members from JSON documents, records them, and can write them back. An
 * annotation is a member whose key has the form "$field-prop", such as "$name-dtype". A document
 * must first go through a joInfo overload, which pairs it with a TAJInfo in FinfoList, keyed by
 * the document's address. parse then walks the tree depth-first; in each object it records scalar
 * annotations in that TAJInfo, runs the tAJC converter named by a dtype annotation, moves fields
 * named by order annotations, and deletes all annotation members. TAJInfo::prepare writes the
 * recorded properties back as string members. kajoInitialization creates the shared aJ and the
 * ajcList converter registry.
 */
#include "ajo/k.ajo.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

#include "log/liblogtest.logger.h"
#include "rtl/rtti.h"
#include "rtl/rttibuilder.h"
#include "rtl/sysutils.h"
#include "rtl/utf16.h"

namespace k {

RTL_REGISTER(TAJStringOptions, "k.ajo") {
  b.property("RemoveEsc", &TAJStringOptions::fRemoveEsc)
      .property("RemoveQuotes", &TAJStringOptions::fRemoveQuotes)
      .property("RemoveCommas", &TAJStringOptions::FRemoveCommas)
      .property("indent", &TAJStringOptions::Findent);
}
RTL_REGISTER(TAJInfo, "k.ajo") {
  b.readonly("jv", &TAJInfo::jv)
      .readonly("Props", &TAJInfo::Props)
      .readonly("prepared", &TAJInfo::prepared)
      .readonly("StringOptions", &TAJInfo::StringOptions);
}
RTL_REGISTER(tAJC, "k.ajo") { b.property("name", &tAJC::name, &tAJC::setName); }
RTL_REGISTER(tAJCUpper, "k.ajo") {}
RTL_REGISTER(tAJCNumber, "k.ajo") {}
RTL_REGISTER(tAJO, "k.ajo") {
  b.property("AutoDates", &tAJO::FAutoDates)
      .property("fmtDates", &tAJO::FfmtDates)
      .property("timeAgoDates", &tAJO::FtimeAgoDates)
      .readonly("infoList", &tAJO::infoList);
}

namespace {

// Only the first occurrence is removed; propField depends on this when it takes a key apart piece
// by piece.
void RemoveFirst(std::string& s, std::string_view what) {
  const size_t at = s.find(what);
  if (at != std::string::npos) s.erase(at, what.size());
}

// The 1-based character position of the byte at offset i.
int CharPosition(std::string_view s, size_t i) {
  // Counts the bytes before i that are not UTF-8 continuation bytes (10xxxxxx). For "é\\x" the
  // backslash is at byte 2, which gives n = 1 and position 2.
  int n = 0;
  for (size_t k = 0; k < i && k < s.size(); ++k)
    if ((static_cast<unsigned char>(s[k]) & 0xC0) != 0x80) ++n;
  return n + 1;
}

// Reads exactly four hex digits with no bounds check, so the caller must ensure at + 4 <=
// s.size(). It stops at the first non-hex character and returns false, leaving a partial value in
// out. For "00e9" it returns 0xE9.
bool ReadHex4(std::string_view s, size_t at, uint32_t& out) {
  out = 0;
  for (size_t k = at; k < at + 4; ++k) {
    const char c = s[k];
    out <<= 4;
    if (c >= '0' && c <= '9')
      out |= static_cast<uint32_t>(c - '0');
    else if (c >= 'a' && c <= 'f')
      out |= static_cast<uint32_t>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F')
      out |= static_cast<uint32_t>(c - 'A' + 10);
    else
      return false;
  }
  return true;
}

// key, without double quotes and in ASCII lower case, equals field.
bool LowerKeyEquals(std::string_view key, std::string_view field) {
  // Only key is lowercased, so a field that contains capital letters never matches. For example,
  // key "\"Name\"" matches field "name" but not field "Name".
  size_t j = 0;
  for (char c : key) {
    if (c == '"') continue;
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (j >= field.size() || field[j] != c) return false;
    ++j;
  }
  return j == field.size();
}

void CheckDepth(int depth) {
  // Depth 1 is the top level, so a document may nest exactly kMaxDepth levels before this throws.
  if (depth > tAJO::kMaxDepth)
    throw EAJOError("Document nested deeper than " + std::to_string(tAJO::kMaxDepth) + " levels");
}

// A JSON number: -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
bool IsJSONNumber(std::string_view s) {
  size_t i = 0;
  // Advances i past a run of digits and reports whether it consumed at least one.
  auto digits = [&] {
    const size_t from = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    return i > from;
  };
  if (i < s.size() && s[i] == '-') ++i;
  // A leading 0 is taken on its own, so "012" fails the final length check while "0.12" passes. A
  // lone "-", "1.", ".5" and "1e" also fail.
  if (i < s.size() && s[i] == '0')
    ++i;
  else if (!digits())
    return false;
  if (i < s.size() && s[i] == '.') {
    ++i;
    if (!digits()) return false;
  }
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    if (!digits()) return false;
  }
  return i == s.size();
}

}  // namespace

// --- TAJInfo ---

TAJInfo::TAJInfo(rtl::TJSONValuePtr ajv)
    : Fjv(std::move(ajv)),
      FProps(std::make_unique<rtl::TDictionary<std::string, std::string>>()),
      FStringOptions(std::make_unique<TAJStringOptions>()) {}

// The property table is dropped first, then the document this info owns.
TAJInfo::~TAJInfo() {
  wisp().Send("AJINFO DESTROY!", kNormal);
  FProps.reset();
  Fjv.reset();
}

void TAJInfo::AddProp(const std::string& afield, const std::string& aprop,
                      const std::string& avalue) {
  // Builds the same "$field-prop" shape that parse reads, so field "name" with prop "dtype"
  // becomes "$name-dtype". A second value for the same key replaces the first.
  FProps->AddOrSetValue("$" + afield + "-" + aprop, avalue);
}

std::string TAJInfo::Prop(const std::string& afield, const std::string& aprop) const {
  std::string v;
  // A missing key leaves v empty, so an absent property and a stored empty string look the same to
  // callers.
  FProps->TryGetValue("$" + afield + "-" + aprop, v);
  return v;
}

void TAJInfo::dtype(const std::string& afield, const std::string& avalue) {
  AddProp(afield, "dtype", avalue);
}
void TAJInfo::Order(const std::string& afield, int32_t avalue) {
  AddProp(afield, "order", std::to_string(avalue));
}
void TAJInfo::hl(const std::string& afield, int32_t alevel) {
  AddProp(afield, "hl", std::to_string(alevel));
}
void TAJInfo::hltop(const std::string& afield, int32_t apos) {
  hl1(afield);
  Order(afield, apos);
}
bool TAJInfo::isHL(const std::string& afield) const { return !Prop(afield, "hl").empty(); }
int32_t TAJInfo::getHL(const std::string& afield) const {
  // Returns -1 for an empty field, a missing hl, or an hl that is not an integer. A stored "2"
  // gives 2.
  if (afield.empty()) return -1;
  int32_t v = 0;
  return rtl::TryStrToInt(Prop(afield, "hl"), v) ? v : -1;
}

// Only an array or object document is walked, yet fprepared becomes true even for a scalar or
// empty document.
void TAJInfo::prepare() {
  if (auto* a = rtl::As<rtl::TJSONArray>(Fjv.get()))
    DoArray(a);
  else if (auto* o = rtl::As<rtl::TJSONObject>(Fjv.get()))
    DoObject(o);
  fprepared = true;
}

void TAJInfo::DoObject(rtl::TJSONObject* jo) { DoObjectAt(jo, 1); }
void TAJInfo::DoArray(rtl::TJSONArray* ja) { DoArrayAt(ja, 1); }

void TAJInfo::DoObjectAt(rtl::TJSONObject* jo, int depth) {
  try {
    CheckDepth(depth);
    // Every recorded property replaces any member with the same key and goes back as a string, so
    // a number recorded as "3" returns as "3". Only arrays among the members are descended into;
    // objects nested directly in objects are not visited.
    for (const auto& [key, text] : *FProps) {
      jo->RemovePair(key);
      jo->AddPair(key, std::make_unique<rtl::TJSONString>(text));
    }
    for (int i = 0; i < jo->Count(); ++i)
      if (auto* a = rtl::As<rtl::TJSONArray>(jo->Pairs(i)->JsonValue())) DoArrayAt(a, depth + 1);
  } catch (const std::exception& e) {
    wisp().error("DoObject", std::string(e.what()), kError);
  }
}

void TAJInfo::DoArrayAt(rtl::TJSONArray* ja, int depth) {
  // There is no catch here, so a depth error goes up to the calling DoObjectAt.
  CheckDepth(depth);
  for (int i = 0; i < ja->Count(); ++i)
    if (auto* o = rtl::As<rtl::TJSONObject>(ja->Items(i))) DoObjectAt(o, depth + 1);
}

// Any failure is logged together with the text formatted so far, and the method returns an empty
// string.
std::string TAJInfo::jvString() {
  std::string text;
  try {
    if (!Fjv) throw EAJOError("No document");
    text = Fjv->Format(FStringOptions->Findent);
    if (FStringOptions->fRemoveEsc) text = JSONUnescape(text, "\r\n");
    return text;
  } catch (const std::exception& e) {
    wisp().error("JVString", std::string(e.what()), kError);
    wisp().Send("String", text, kNormal);
    return {};
  }
}

std::string TAJInfo::JSONUnescape(std::string_view AValue, std::string_view ALineBreak) {
  if (AValue.empty()) return {};
  const size_t len = AValue.size();
  // When the value starts and ends with a double quote, the closing quote is excluded from the
  // range escapes may use. The quotes themselves are kept in the result.
  const size_t quoted = (len >= 1 && AValue.front() == '"' && AValue.back() == '"') ? 1 : 0;
  auto fail = [&](size_t at) -> EAJOError {
    return EAJOError("Invalid escape at position " + std::to_string(CharPosition(AValue, at)));
  };
  std::string result;
  result.reserve(len);
  size_t start = 0;  // 0-based here; positions in messages are 1-based
  size_t p = AValue.find('\\');
  while (p != std::string_view::npos) {
    // Copies the plain text between the previous escape and this backslash.
    result.append(AValue.substr(start, p - start));
    start = p;
    // p + 1 is the 1-based position of the backslash.
    if (p + 1 >= len - quoted) throw fail(p);
    // \n becomes ALineBreak and \r is dropped, so an escaped CR LF pair yields one line break.
    // Escapes such as \b or \f reach the default branch and throw.
    switch (AValue[p + 1]) {
      case '"':
      case '/':
      case '\\':
        result += AValue[p + 1];
        break;
      case 'n':
        result.append(ALineBreak);
        break;
      case 'r':
        break;
      case 't':
        result += '\t';
        break;
      case 'u': {
        uint32_t cp = 0;
        if (p + 1 + 4 >= len - quoted || !ReadHex4(AValue, p + 2, cp)) throw fail(p);
        start += 4;
        // A surrogate pair written as two escapes is one character.
        uint32_t lo = 0;
        if (cp >= 0xD800 && cp <= 0xDBFF && p + 7 + 4 < len - quoted && AValue[p + 6] == '\\' &&
            AValue[p + 7] == 'u' && ReadHex4(AValue, p + 8, lo) && lo >= 0xDC00 && lo <= 0xDFFF) {
          cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
          start += 6;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
          cp = 0xFFFD;  // a lone surrogate has no UTF-8 form
        }
        rtl::AppendUtf8(result, static_cast<char32_t>(cp));
        break;
      }
      default:
        throw fail(p);
    }
    start += 2;
    p = AValue.find('\\', start);
  }
  // Appends whatever follows the last escape, or the whole value when there was none.
  result.append(AValue.substr(start));
  return result;
}

// --- tAJC ---

tAJC::~tAJC() {
  tAJC* mapped = nullptr;
  // The entry is removed only while it still maps to this object, so a newer converter registered
  // under the same name stays in place.
  if (ajcList && !Fname.empty() && ajcList->TryGetValue(Fname, mapped) && mapped == this)
    ajcList->Remove(Fname);
}

// Drops the old name's entry if it maps to this object, then maps Value to this object even when
// Value is empty. Any converter that held that name is displaced but keeps its own Fname.
void tAJC::setName(const std::string& Value) {
  tAJC* mapped = nullptr;
  if (ajcList && !Fname.empty() && Fname != Value && ajcList->TryGetValue(Fname, mapped) &&
      mapped == this)
    ajcList->Remove(Fname);
  Fname = Value;
  if (ajcList) ajcList->AddOrSetValue(Value, this);
}

rtl::TJSONValuePtr tAJCUpper::Convert(const rtl::TJSONValue* value) {
  if (!value || !value->IsScalar()) return nullptr;
  // Accepts scalars only and always returns a string, so the number 12 becomes "12".
  return std::make_unique<rtl::TJSONString>(rtl::UpperCase(value->Value()));
}

rtl::TJSONValuePtr tAJCNumber::Convert(const rtl::TJSONValue* value) {
  if (!value || !value->IsString()) return nullptr;
  // Accepts only string values whose trimmed text is a strict JSON number: " 42 " converts, while
  // "042" or "+1" return nullptr and the caller keeps the original value.
  const std::string text = rtl::Trim(value->Value());
  if (!IsJSONNumber(text)) return nullptr;
  return rtl::TJSONNumber::FromText(text);
}

// --- tAJO ---

tAJO::tAJO() : FinfoList(std::make_unique<TAJInfoList>(true)) {}
tAJO::~tAJO() = default;

std::string tAJO::isProp(std::string_view s) {
  // Returns the text after the first dash of a key that starts with "$": "$name-dtype" gives
  // "dtype", "$a-b-c" gives "b-c", and "$name" or "$name-" give an empty result, which callers
  // treat as not an annotation.
  if (s.empty() || s.front() != '$') return {};
  const size_t dash = s.find('-');
  if (dash == std::string_view::npos) return {};
  return std::string(s.substr(dash + 1));
}

std::string tAJO::propField(std::string_view s) {
  std::string r;
  r.reserve(s.size());
  for (char c : s)
    if (c != '"') r += c;
  // Quotes are stripped first. For "$name-dtype", removing "dtype", then "$", then "-" leaves
  // "name".
  const std::string k = isProp(r);
  if (k.empty()) return {};
  RemoveFirst(r, k);
  RemoveFirst(r, "$");
  RemoveFirst(r, "-");
  return r;
}

bool tAJO::IsRegistered(const rtl::TJSONValue* jv) const {
  // Lookup is by address only; the const_cast just matches the map's key type.
  return FinfoList->ContainsKey(const_cast<rtl::TJSONValue*>(jv));
}

TAJInfo* tAJO::joInfo(rtl::TJSONValue* jv) {
  TAJInfo* info = nullptr;
  if (FinfoList->TryGetValue(jv, info)) return info;
  // An unregistered non-null document throws. A null document gets one shared info with no
  // document, created on first use and stored under the nullptr key.
  if (jv) throw EAJOError("joInfo: the document has no information object; hand it over first");
  info = new TAJInfo(nullptr);
  FinfoList->Add(nullptr, info);
  return info;
}

TAJInfo* tAJO::joInfo(rtl::TJSONValuePtr jv) {
  if (!jv) return joInfo(static_cast<rtl::TJSONValue*>(nullptr));
  TAJInfo* info = nullptr;
  if (FinfoList->TryGetValue(jv.get(), info)) {
    (void)jv.release();  // already owned by its information object
    return info;
  }
  rtl::TJSONValue* key = jv.get();
  auto owned = std::make_unique<TAJInfo>(std::move(jv));
  // The info is registered under the tree's address before ownership leaves owned, so a throwing
  // Add still frees it.
  FinfoList->Add(key, owned.get());
  return owned.release();
}

TAJInfo* tAJO::joInfo(const std::string& aJson) {
  try {
    // A parse that yields null goes down the null route and returns the shared document-less info;
    // a thrown parse error is logged and gives nullptr.
    return joInfo(rtl::TJSONValue::ParseJSONValue(aJson));
  } catch (const std::exception& e) {
    wisp().error("joinfo", std::string(e.what()), kError);
    return nullptr;
  }
}

tAJC* tAJO::GetAJC(const std::string& s) {
  tAJC* c = nullptr;
  if (ajcList) ajcList->TryGetValue(s, c);
  return c;
}

void tAJO::parse(rtl::TJSONValue* jv, bool noinfo) {
  // Null and scalar documents are left as they are. Recording goes through joInfo(Origjv), which
  // throws for an unknown document, so the check is made here first.
  if (!jv || jv->IsScalar()) return;
  if (!IsRegistered(jv))
    throw EAJOError("parse: the document has no information object; hand it over first");
  if (auto* a = rtl::As<rtl::TJSONArray>(jv))
    parseArray(jv, a, noinfo);
  else if (auto* o = rtl::As<rtl::TJSONObject>(jv))
    parseObject(jv, o, noinfo);
}

TAJInfo* tAJO::parse(rtl::TJSONValuePtr jv, bool noinfo) {
  TAJInfo* info = joInfo(std::move(jv));
  // Walks the tree the info holds, which is the same tree whether it was just registered or found
  // already registered.
  parse(info->jv(), noinfo);
  return info;
}

// noinfo is unused here and nested objects are walked with false, so only a top-level object's own
// annotations can skip recording.
void tAJO::parseArray(rtl::TJSONValue* Origjv, rtl::TJSONArray* aja, bool noinfo, int depth) {
  (void)noinfo;
  CheckDepth(depth);
  for (int i = 0; i < aja->Count(); ++i) {
    rtl::TJSONValue* v = aja->Items(i);
    if (auto* o = rtl::As<rtl::TJSONObject>(v))
      parseObject(Origjv, o, false, depth + 1);
    else if (auto* a = rtl::As<rtl::TJSONArray>(v))
      parseArray(Origjv, a, false, depth + 1);
  }
}

void tAJO::parseObject(rtl::TJSONValue* Origjv, rtl::TJSONObject* ajo, bool noinfo, int depth) {
  CheckDepth(depth);
  // 1: children first.
  for (int i = 0, n = ajo->Count(); i < n && i < ajo->Count(); ++i) {
    rtl::TJSONValue* v = ajo->Pairs(i)->JsonValue();
    if (auto* a = rtl::As<rtl::TJSONArray>(v))
      parseArray(Origjv, a, false, depth + 1);
    else if (auto* o = rtl::As<rtl::TJSONObject>(v))
      parseObject(Origjv, o, false, depth + 1);
  }
  // 2: recording and conversion.
  for (int i = 0, n = ajo->Count(); i < n && i < ajo->Count(); ++i) {
    rtl::TJSONPair* p = ajo->Pairs(i);
    if (!p->JsonValue()->IsScalar()) continue;
    const std::string& key = p->JsonString()->Text();
    const std::string k = isProp(key);
    if (k.empty()) continue;
    // A value recorded for the same field and property in a later-visited object overwrites the
    // earlier one in the same info.
    if (!noinfo) joInfo(Origjv)->AddProp(propField(key), k, p->JsonValue()->Value());
    if (k == "dtype") ProcessAJC(Origjv, ajo, p);
  }
  // 3: ordering. A move shifts members under this walk.
  for (int i = 0, n = ajo->Count(); i < n && i < ajo->Count(); ++i) {
    rtl::TJSONPair* p = ajo->Pairs(i);
    if (p->JsonValue()->IsScalar() && isProp(p->JsonString()->Text()) == "order")
      ProcessOrder(Origjv, ajo, p);
  }
  // 4: removal of every annotation member.
  std::vector<rtl::TJSONPairPtr> pairs = ajo->TakePairs();
  std::vector<rtl::TJSONPairPtr> kept;
  kept.reserve(pairs.size());
  for (auto& p : pairs)
    if (isProp(p->JsonString()->Text()).empty()) kept.push_back(std::move(p));
  ajo->SetPairs(std::move(kept));
}

// An unknown converter name does nothing. Only the first member whose key matches the field
// (quotes dropped, lowercased) is tried, and a null result from Convert keeps the old value.
void tAJO::ProcessAJC(rtl::TJSONValue* Origjv, rtl::TJSONObject* ajo, rtl::TJSONPair* apair) {
  (void)Origjv;
  const std::string name = apair->JsonValue()->Value();
  const std::string field = propField(apair->JsonString()->Text());
  tAJC* conv = GetAJC(name);
  if (!conv) return;
  for (int i = 0; i < ajo->Count(); ++i) {
    rtl::TJSONPair* p = ajo->Pairs(i);
    if (!LowerKeyEquals(p->JsonString()->Text(), field)) continue;
    if (rtl::TJSONValuePtr v = conv->Convert(p->JsonValue())) p->SetJsonValue(std::move(v));
    return;
  }
}

// The field must match a key exactly, with no case folding, and a missing field is ignored. A
// non-integer or out-of-range position throws out of parse. Positions run from 0 over all current
// members, annotation members included.
void tAJO::ProcessOrder(rtl::TJSONValue* Origjv, rtl::TJSONObject* ajo, rtl::TJSONPair* apair) {
  (void)Origjv;
  const std::string& key = apair->JsonString()->Text();
  const std::string field = propField(key);
  int from = 0;
  while (from < ajo->Count() && ajo->Pairs(from)->JsonString()->Text() != field) ++from;
  if (from == ajo->Count()) return;
  const std::string text = apair->JsonValue()->Value();
  int32_t position = 0;
  if (!rtl::TryStrToInt(text, position))
    throw EAJOError("Order of \"" + field + "\" (" + key + "): '" + text +
                    "' is not an integer position");
  const int last = ajo->Count() - 1;
  if (position < 0 || position > last)
    throw EAJOError("Order of \"" + field + "\" (" + key + "): position " + text +
                    " lies outside 0 to " + std::to_string(last));
  // Taken out and inserted at position among the others: one rotation.
  std::vector<rtl::TJSONPairPtr> pairs = ajo->TakePairs();
  const auto at = pairs.begin();
  // With [a,b,c,d], from 3 and position 1, this gives [a,d,b,c]. With from 0 and position 2, the
  // else branch gives [b,c,a,d]. When position equals from, nothing moves.
  if (position < from)
    std::rotate(at + position, at + from, at + from + 1);
  else
    std::rotate(at + from, at + from + 1, at + position + 1);
  ajo->SetPairs(std::move(pairs));
}

// With namefield "id", [{"id":"x","v":1}] becomes {"x":{"v":1}}, registered as a new document with
// each name marked hl and given order 0.
TAJInfo* tAJO::ArraytoList(const std::string& j, const std::string& namefield) {
  rtl::TJSONValuePtr parsed = rtl::TJSONValue::ParseJSONValue(j);
  if (!parsed) throw EAJOError("ArraytoList: the text is not JSON");
  auto* arr = rtl::As<rtl::TJSONArray>(parsed.get());
  if (!arr) throw rtl::EInvalidCast("ArraytoList: an array expected");
  auto list = std::make_unique<rtl::TJSONObject>();
  std::vector<std::string> names;
  for (int i = 0; i < arr->Count(); ++i) {
    auto* el = rtl::As<rtl::TJSONObject>(arr->Items(i));
    if (!el) throw EAJOError("ArraytoList: element " + std::to_string(i) + " is not an object");
    rtl::TJSONValue* v = el->GetValue(namefield);
    if (!v)
      throw EAJOError("ArraytoList: element " + std::to_string(i) + " has no member \"" +
                      namefield + "\"");
    if (!v->IsScalar())
      throw EAJOError("ArraytoList: member \"" + namefield + "\" of element " + std::to_string(i) +
                      " is not a scalar");
    names.push_back(v->Value());
  }
  // Checked first: a failure leaves no half-made list behind.
  std::vector<rtl::TJSONValuePtr> els;
  while (arr->Count() > 0) els.push_back(arr->Remove(arr->Count() - 1));
  for (size_t i = 0; i < names.size(); ++i) {
    rtl::TJSONValuePtr el = std::move(els[els.size() - 1 - i]);
    // The first loop already confirmed that every element is an object with this member.
    static_cast<rtl::TJSONObject*>(el.get())->RemovePair(namefield);
    list->AddPair(names[i], std::move(el));
  }
  TAJInfo* info = joInfo(std::move(list));
  for (const std::string& name : names) info->hltop(name, 0);
  return info;
}

void kajoInitialization() {
  rtl::RegisterClass<tAJO>();
  rtl::RegisterClass<TAJInfo>();
  rtl::RegisterClass<TAJStringOptions>();
  rtl::RegisterClass<tAJC>();
  rtl::RegisterClass<tAJCUpper>();
  rtl::RegisterClass<tAJCNumber>();
  // Until this runs, ajcList is null: GetAJC returns nullptr, and setName records no names.
  aJ = new tAJO();
  ajcList = new rtl::TDictionary<std::string, tAJC*>();
}

}  // namespace k
