/*
 * Saves the published properties of an object tree as JSON through KWriter and fills objects back
 * from that JSON through KReader. KPersistence is a static facade: it holds the type rules and the
 * shared state, and it sets up a writer or reader for each call. The state includes the root
 * object, the IO reference, the exclusion list and ClassTypeVariable. The setters of the writer
 * and reader copy their values into those statics and into gExcludeComponents and gExcludeEvents,
 * so the most recently configured writer or reader decides what IsAssignableProperty sees. Modes 1
 * and 2 filter properties by dotted path through FilterProperty. Mode 0 asks the object itself or
 * consults the global exclusion list.
 */
#include "persistence/k.Persistence.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <unordered_map>

#include "log/liblogtest.h"
#include "pack/bitmap.h"
#include "pack/utils.h"
#include "rtl/collection.h"
#include "rtl/containers.h"
#include "rtl/files.h"
#include "rtl/formatsettings.h"
#include "rtl/rttibuilder.h"
#include "rtl/sysutils.h"
#include "rtl/utf16.h"

namespace k {

using rtl::TClass;
using rtl::TObject;
using rtl::TRttiProperty;
using rtl::TTypeKind;
using rtl::TValue;

const KExcludePropertyListArray ExcludePropertyList = {"Align",
                                                       "AllowFocus",
                                                       "Anchors",
                                                       "BevelEdges",
                                                       "BevelInner",
                                                       "BevelKind",
                                                       "BevelOuter",
                                                       "BevelWidth",
                                                       "BiDiMode",
                                                       "BitmapContainer",
                                                       "BorderSpacing",
                                                       "CanParentFocus",
                                                       "ClipChildren",
                                                       "ClipParent",
                                                       "Constraints",
                                                       "Ctl3D",
                                                       "DisableFocusEffect",
                                                       "DoubleBuffered",
                                                       "DragCursor",
                                                       "DragKind",
                                                       "DragMode",
                                                       "Enabled",
                                                       "EnableDragHighLight",
                                                       "Height",
                                                       "Hint",
                                                       "HitTest",
                                                       "Locked",
                                                       "Margins",
                                                       "Name",
                                                       "Opacity",
                                                       "Padding",
                                                       "ParentBiDiMode",
                                                       "ParentColor",
                                                       "ParentCtl3D",
                                                       "ParentDoubleBuffered",
                                                       "ParentFont",
                                                       "ParentShowHint",
                                                       "PopupMenu",
                                                       "Position",
                                                       "RotationAngle",
                                                       "RotationCenter",
                                                       "Scale",
                                                       "ShowHint",
                                                       "Size",
                                                       "StyleElements",
                                                       "StyleName",
                                                       "TabOrder",
                                                       "TabStop",
                                                       "Tag",
                                                       "Touch",
                                                       "TouchTargetExpansion",
                                                       "Visible",
                                                       "Width"};

// Written by the SetExcludedComponents of both writer and reader. IsAssignableProperty reads it,
// so it must be set before any class property is written or read.
bool gExcludeComponents = false;
bool gExcludeEvents = true;

// Name of the member that carries the class name at the start of every object. When it is empty,
// that member is neither written nor expected. KPersistenceInitialization sets it to "$type".
std::string KPersistence::ClassTypeVariable;
// The methods of this object name the event handlers that are written and resolve the handlers
// that are read. As a TComponent, it also resolves component references by name.
TObject* KPersistence::FRootObject = nullptr;
// When this object supports IKPersistenceIO or IKBasePersistenceIO, it decides which classes are
// stored as reference strings and creates objects for the reader.
TObject* KPersistence::FIOReference = nullptr;
// Consulted by bare property name in mode 0, for objects that do not implement IKPersistence.
KExcludePropertyListArray KPersistence::FExcludeProperties;
KReaderCustomReadPropertyEvent KPersistence::FOnCustomReadProperty;
KWriterCustomWritePropertyEvent KPersistence::FOnCustomWriteProperty;

RTL_REGISTER(KPersistence, "k.Persistence") {}
RTL_REGISTER(KWriter, "k.Persistence") {}
RTL_REGISTER(KReader, "k.Persistence") {}
RTL_REGISTER(KObjectReference, "k.Persistence") {}

namespace {

// The process-wide number format settings as "." and "," for one call,
// restored when it ends however it ends.
class TNumberFormatScope {
 public:
  // Both separators are saved before they are overwritten, and the destructor puts them back. An
  // exception thrown while reading or writing therefore still restores the caller's settings.
  TNumberFormatScope()
      : fDecimal(rtl::FormatSettings().DecimalSeparator),
        fThousand(rtl::FormatSettings().ThousandSeparator) {
    rtl::FormatSettings().DecimalSeparator = '.';
    rtl::FormatSettings().ThousandSeparator = ',';
  }
  ~TNumberFormatScope() {
    rtl::FormatSettings().DecimalSeparator = fDecimal;
    rtl::FormatSettings().ThousandSeparator = fThousand;
  }
  TNumberFormatScope(const TNumberFormatScope&) = delete;
  TNumberFormatScope& operator=(const TNumberFormatScope&) = delete;

 private:
  char fDecimal, fThousand;
};

// Only ASCII A–Z is folded. Bytes of 0x80 and above pass through unchanged, so UTF-8 names compare
// bytewise.
char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// Ascending, ASCII letters without case, a prefix before the longer name.
bool NameLess(const std::string& a, const std::string& b) {
  // Example: "Align" sorts before "Anchors" because 'l' < 'n', and "Tab" sorts before "TabOrder"
  // because a shared prefix puts the shorter name first.
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const char x = AsciiLower(a[i]), y = AsciiLower(b[i]);
    if (x != y) return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
  }
  return a.size() < b.size();
}

bool IsFontClass(TClass c) { return KPersistence::IsDescendingClass(c, {"TFont"}); }

// "#RRGGBB" of the red, green and blue bytes; the alpha byte is not written.
std::string ColorText(uint32_t c) {
  // Example: 0xFF112233 becomes "#112233". The top byte is dropped, so any alpha reads back as
  // 0xFF in ColorFromText.
  static const char* const kHex = "0123456789ABCDEF";
  std::string s = "#";
  for (int shift : {16, 8, 0}) {
    const unsigned b = (c >> shift) & 0xFF;
    s += kHex[b >> 4];
    s += kHex[b & 0xF];
  }
  return s;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// A group of two hexadecimal digits at pos (0-based) of "#RRGGBB"; a group
// that is short or holds another character counts 0.
uint32_t ColorGroup(const std::string& s, size_t pos) {
  // A group past the end of the string counts 0, so "#12" decodes to 0x12, 0, 0.
  if (pos + 1 >= s.size()) return 0;
  const int hi = HexDigit(s[pos]), lo = HexDigit(s[pos + 1]);
  if (hi < 0 || lo < 0) return 0;
  return static_cast<uint32_t>(hi * 16 + lo);
}

uint32_t ColorFromText(const std::string& s) {
  // Pairs with the writer, which writes 0 as "gcNull". Any other text gets alpha 0xFF, so
  // "#112233" becomes 0xFF112233, and a malformed string such as "red" becomes 0xFF000000.
  if (s == "gcNull") return 0;
  return 0xFF000000u | (ColorGroup(s, 1) << 16) | (ColorGroup(s, 3) << 8) | ColorGroup(s, 5);
}

std::string CharText(TTypeKind kind, int64_t code) {
  // A one-byte char becomes a single byte. A wide char is encoded as UTF-8, which CharCode decodes
  // again.
  if (kind == rtl::tkChar) return std::string(1, static_cast<char>(code));
  return rtl::CodePointToUtf8(static_cast<char32_t>(code));
}

int64_t CharCode(const std::string& s) {
  // Only the first code point counts; an empty string gives 0.
  if (s.empty()) return 0;
  size_t i = 0;
  return static_cast<int64_t>(rtl::DecodeUtf8(s, i));
}

// Writes a value that is no object by its kind (dictionary values).
void WriteScalar(KJSONWriter& w, const TValue& v) {
  // Sets are written as integers and non-boolean enumerations as their ordinals. Kinds not listed
  // become null, and ReadScalar reads them back as an empty TValue.
  switch (v.Kind()) {
    case rtl::tkInteger:
    case rtl::tkInt64:
    case rtl::tkSet:
      w.WriteInteger(v.AsOrdinal());
      break;
    case rtl::tkEnumeration:
      if (v.TypeInfo()->IsBoolean())
        w.WriteBoolean(v.AsOrdinal() != 0);
      else
        w.WriteInteger(v.AsOrdinal());
      break;
    case rtl::tkFloat:
      w.WriteDouble(v.AsExtended());
      break;
    case rtl::tkString:
    case rtl::tkLString:
    case rtl::tkUString:
    case rtl::tkWString:
      w.WriteString(v.AsString());
      break;
    default:
      w.WriteNull();
  }
}

TValue ReadScalar(KJSONReader& r, const rtl::TTypeInfo* type) {
  // A null type falls to the default branch, which expects a null in the JSON, matching
  // WriteScalar's output for unsupported kinds.
  switch (type ? type->Kind : rtl::tkUnknown) {
    case rtl::tkInteger:
    case rtl::tkInt64:
    case rtl::tkSet:
      return TValue::FromOrdinal(type, r.ReadInt64());
    case rtl::tkEnumeration:
      if (type->IsBoolean()) return TValue::FromOrdinal(type, r.ReadBoolean() ? 1 : 0);
      return TValue::FromOrdinal(type, r.ReadInteger());
    case rtl::tkFloat:
      return TValue::FromFloat(type, r.ReadDouble());
    case rtl::tkString:
    case rtl::tkLString:
    case rtl::tkUString:
    case rtl::tkWString:
      return TValue::FromString(r.ReadString());
    default:
      r.ReadNull();
      return TValue();
  }
}

// A dictionary key from its member name.
TValue KeyValue(const rtl::TTypeInfo* type, const std::string& name) {
  // Integer keys are parsed back from the member name that KeyName produced. Every other key kind,
  // enumerations included, is kept as a string.
  switch (type ? type->Kind : rtl::tkUnknown) {
    case rtl::tkInteger:
    case rtl::tkInt64:
      return TValue::FromOrdinal(type, rtl::StrToInt64(name));
    default:
      return TValue::FromString(name);
  }
}

std::string KeyName(const TValue& key) {
  // String keys are written as they are; other kinds go through ToString.
  if (key.Kind() == rtl::tkUString || key.Kind() == rtl::tkString || key.Kind() == rtl::tkLString ||
      key.Kind() == rtl::tkWString)
    return key.AsString();
  return key.ToString();
}

// The wildcard prefixes of a path list: entries ending in "*", without it;
// sorted, without case, no duplicates.
std::unique_ptr<rtl::TStringList> WildPrefixes(const KExcludePropertyListArray& list) {
  // Entries without a trailing "*" are skipped here; InPropertyList compares those in full.
  // Example: "Form.Panel*" adds the prefix "Form.Panel".
  auto l = std::make_unique<rtl::TStringList>(rtl::dupIgnore, true, false);
  for (const std::string& e : list)
    if (!e.empty() && e.back() == '*') l->Add(e.substr(0, e.size() - 1));
  return l;
}

// Common part of CheckProp of the writer and the reader.
struct TFilterArgs {
  // 0 filters nothing, 1 drops paths found in exProps, and 2 keeps only paths found in incProps or
  // matching one of their wildcard prefixes.
  int32_t mode;
  bool excludeEvents, log, logEvents, logOnlyExcluded;
  // These references point at fields of the writer or reader, so the struct is built and used
  // within one CheckProp call only.
  const KExcludePropertyListArray& exProps;
  const KExcludePropertyListArray& incProps;
  const std::string& fullName;
  const std::string& objName;
};

}  // namespace

// --- ChopIndex ---------------------------------------------------------------

std::string ChopIndex(const std::string& AName, std::string_view AId) {
  // Only the first occurrence is removed, together with its index, up to the next dot.
  // "Main.List.Item3.Caption" becomes "Main.List.Caption", and "Main.List.Item3" becomes
  // "Main.List". An empty AId is found at position 0 but returns AName unchanged.
  const size_t p = AName.find(AId);
  if (p == std::string::npos || AId.empty()) return AName;
  const size_t dot = AName.find('.', p + AId.size());
  if (dot == std::string::npos) return AName.substr(0, p);
  return AName.substr(0, p) + AName.substr(dot);
}

// --- IKPersistence -----------------------------------------------------------

void IKPersistence::SaveSettingsToFile(const std::string& AFileName) {
  // The implementer must also be a TObject; otherwise the cast yields a null pointer, which is
  // then passed on to KPersistence.
  KPersistence::SaveSettingsToFile(dynamic_cast<TObject*>(this), AFileName);
}
void IKPersistence::LoadSettingsFromFile(const std::string& AFileName) {
  KPersistence::LoadSettingsFromFile(dynamic_cast<TObject*>(this), AFileName);
}
void IKPersistence::SaveSettingsToStream(rtl::TStream* AStream) {
  KPersistence::SaveSettingsToStream(dynamic_cast<TObject*>(this), AStream);
}
void IKPersistence::LoadSettingsFromStream(rtl::TStream* AStream) {
  KPersistence::LoadSettingsFromStream(dynamic_cast<TObject*>(this), AStream);
}

// --- type rules --------------------------------------------------------------

KPersistence::KPersistence() = default;
KPersistence::~KPersistence() = default;
tLogTest& KPersistence::wisp() const { return ClassLogger(this); }

TTypeKind KPersistence::GetPropInfoType(const TRttiProperty& prop) { return prop.Kind(); }
std::string KPersistence::GetPropInfoName(const TRttiProperty& prop) { return prop.Name(); }
bool KPersistence::IsWriteOnly(const TRttiProperty& prop) { return !prop.IsReadable(); }
bool KPersistence::IsReadOnly(const TRttiProperty& prop) { return !prop.IsWritable(); }

// True means the value is stored as a component name rather than as a nested object. Non-class
// properties are never assignable. An unreadable property, a missing obj or a null current value
// counts as assignable. A set value counts only when gExcludeComponents is on and the value is a
// component.
bool KPersistence::IsAssignableProperty(TObject* obj, const TRttiProperty& prop) {
  if (prop.Kind() != rtl::tkClass) return false;
  if (!prop.IsReadable() || !obj) return true;
  TObject* v = prop.GetValue(obj).AsObject();
  return v == nullptr || (gExcludeComponents && IsComponent(v->ClassType()));
}

bool KPersistence::IsColor(std::string_view t) {
  return t == "TAlphaColor" || t == "TColor" || t == "TGraphicsColor";
}
bool KPersistence::IsStrokeKind(std::string_view t) { return t == "KGraphicsStrokeKind"; }
bool KPersistence::IsFillKind(std::string_view t) { return t == "KGraphicsFillKind"; }
bool KPersistence::IsDate(std::string_view t) { return t == "TDate"; }
bool KPersistence::IsDateTime(std::string_view t) { return t == "TDateTime"; }
bool KPersistence::IsTime(std::string_view t) { return t == "TTime"; }

// Walks the class and its ancestors and considers only names that start with "TList<" or
// "TObjectList<". AType is matched case-insensitively as a substring, and an empty AType accepts
// any generic list. Example: "TObjectList<TFoo>" with "" gives true.
bool KPersistence::IsGenericList(TClass AClass, std::string_view AType) {
  const std::string type = rtl::LowerCase(AType);
  for (TClass c = AClass; c; c = c->Parent()) {
    const std::string& n = c->Name();
    if (n.rfind("TList<", 0) != 0 && n.rfind("TObjectList<", 0) != 0) continue;
    if (type.empty() || rtl::LowerCase(n).find(type) != std::string::npos) return true;
  }
  return false;
}

bool KPersistence::IsGenericDictionary(TClass AClass) {
  for (TClass c = AClass; c; c = c->Parent()) {
    const std::string& n = c->Name();
    if (n.rfind("TDictionary<", 0) == 0 || n.rfind("TObjectDictionary<", 0) == 0) return true;
  }
  return false;
}

// Classes are compared by name, not by identity, so any class in the chain that carries one of the
// names matches.
bool KPersistence::IsDescendingClass(TClass AClass, std::initializer_list<std::string_view> names) {
  for (TClass c = AClass; c; c = c->Parent())
    for (std::string_view n : names)
      if (c->Name() == n) return true;
  return false;
}

bool KPersistence::IsCollection(TClass c) { return IsDescendingClass(c, {"TCollection"}); }
bool KPersistence::IsComponent(TClass c) {
  return IsDescendingClass(c, {"TComponent", "KCustomComponent"});
}
bool KPersistence::IsControl(TClass c) { return IsDescendingClass(c, {"TControl"}); }
bool KPersistence::IsList(TClass c) { return IsDescendingClass(c, {"TList"}); }
bool KPersistence::IsBitmap(TClass c) {
  return IsDescendingClass(c, {"TBitmap", "TPicture", "KBitmap"});
}
bool KPersistence::IsStrings(TClass c) { return IsDescendingClass(c, {"TStrings"}); }

std::string KPersistence::GetPropInfoTypeName(const TRttiProperty& prop) {
  return prop.PropertyType() ? prop.PropertyType()->Name : std::string();
}
const rtl::TTypeInfo* KPersistence::GetPropInfoDataTypeInfo(const TRttiProperty& prop) {
  const rtl::TTypeInfo* t = prop.PropertyType();
  // When the type has a BaseType, the BaseType is returned in place of the property's own type.
  return t && t->BaseType ? t->BaseType : t;
}
TClass KPersistence::GetPropInfoDataTypeInfoClassType(const TRttiProperty& prop) {
  const rtl::TTypeInfo* t = prop.PropertyType();
  return t ? t->ClassType : nullptr;
}
std::string KPersistence::GetEnumName(const rtl::TTypeInfo* type, int64_t value) {
  return type ? type->GetEnumName(value) : std::string();
}
void KPersistence::GetEnumValues(rtl::TStrings* list, const TRttiProperty& prop) {
  const rtl::TTypeInfo* t = prop.PropertyType();
  if (!list || !t) return;
  // For a set, the names come from its element enumeration. For any other kind, the list is left
  // untouched.
  if (t->Kind == rtl::tkSet) t = t->ElementType;
  if (!t || t->Kind != rtl::tkEnumeration) return;
  for (const std::string& n : t->EnumNames) list->Add(n);
}

const std::vector<TRttiProperty>& KPersistence::SortedProperties(TClass AClass) {
  // Never freed, so that it outlives every caller at exit; entries are
  // never removed, so references to them stay valid.
  static auto* lock = new std::mutex;
  // One entry per class, filled on first request under the lock. unordered_map keeps references to
  // its values valid across rehashing, so the returned vector stays usable after the lock is
  // released.
  static auto* cache = new std::unordered_map<TClass, std::vector<TRttiProperty>>;
  std::lock_guard<std::mutex> guard(*lock);
  auto it = cache->find(AClass);
  if (it != cache->end()) return it->second;
  std::vector<TRttiProperty> props;
  // RootFirst lists ancestors' properties before those of descendants. The stable sort keeps that
  // order among names that NameLess treats as equal, and that order lets the loop below keep the
  // descendant's copy.
  for (const TRttiProperty& p : AClass->GetProperties(rtl::TMemberOrder::RootFirst))
    if (p.IsPublished()) props.push_back(p);
  std::stable_sort(props.begin(), props.end(), [](const TRttiProperty& a, const TRttiProperty& b) {
    return NameLess(a.Name(), b.Name());
  });
  // A property redeclared by a descendant is listed once, the descendant's.
  std::vector<TRttiProperty> unique;
  for (const TRttiProperty& p : props) {
    // Names are compared with SameText, so "Caption" and "caption" count as one property; the
    // later one, from the descendant, replaces the earlier.
    if (!unique.empty() && rtl::SameText(unique.back().Name(), p.Name())) {
      unique.back() = p;
      continue;
    }
    unique.push_back(p);
  }
  return cache->emplace(AClass, std::move(unique)).first->second;
}

bool KPersistence::InPropertyList(const KExcludePropertyListArray& list, std::string_view text) {
  static constexpr std::string_view kAccents[] = {"cute",  "grave", "uml",  "circ",
                                                  "tilde", "ring",  "cedil"};
  bool exact = false;
  // A name that contains any of these fragments is compared case-sensitively. All other names are
  // compared without case. Entries ending in "*" are compared literally here, not as wildcards. An
  // empty list gives false.
  for (std::string_view a : kAccents)
    if (text.find(a) != std::string_view::npos) exact = true;
  for (const std::string& e : list)
    if (exact ? e == text : rtl::SameText(e, text)) return true;
  return false;
}

TObject* KPersistence::CreateObject(const std::string& AClassName, TClass ABaseClass) {
  TClass c = rtl::FindClass(AClassName);
  // Every rejection is raised as EKReaderException. A class is accepted when it has an ancestor
  // named TControl, TComponent or TCollectionItem, or inherits TPersistent, and it can be created.
  // The caller owns the object returned.
  if (!c) throw EKReaderException("Type \"" + AClassName + "\" not found");
  if (ABaseClass && !c->InheritsFrom(ABaseClass))
    throw EKReaderException("Type \"" + AClassName + "\" does not inherit from " +
                            ABaseClass->Name());
  const bool creatable = IsDescendingClass(c, {"TControl", "TComponent", "TCollectionItem"}) ||
                         c->InheritsFrom(rtl::TPersistent::StaticClass());
  if (!creatable || !c->CanCreate())
    throw EKReaderException("Type \"" + AClassName + "\" not supported");
  // Components and controls without owner, collection items without collection.
  return c->CreateInstance();
}

// --- facade operations ---------------------------------------------------------

void KPersistence::DoCustomWriteProperty(TObject* AObject, const std::string& APropertyName,
                                         TTypeKind AKind, KJSONWriter* AWriter, bool& ACanWrite) {
  // Installed into every writer the facade builds. It reads the static handler at call time, so a
  // handler set after the writer was configured still applies.
  if (FOnCustomWriteProperty)
    FOnCustomWriteProperty(AObject, APropertyName, AKind, AWriter, ACanWrite);
}

void KPersistence::DoCustomReadProperty(TObject* AObject, const std::string& APropertyName,
                                        TTypeKind AKind, KJSONReader* AReader, bool& ACanRead) {
  if (FOnCustomReadProperty)
    FOnCustomReadProperty(AObject, APropertyName, AKind, AReader, ACanRead);
}

// Setting the IO reference and root through the writer also writes the same values back into the
// statics. The number scope is active only while Write runs, and destruction runs in reverse
// order, so the scope is gone before the writer is freed.
void KPersistence::SaveSettingsToStream(TObject* AObject, rtl::TStream* AStream) {
  KWriter writer(AStream);
  writer.SetIOReference(FIOReference);
  writer.SetRootObject(FRootObject);
  writer.FOnCustomWriteProperty =
      KWriterCustomWritePropertyEvent::FromFunction(&DoCustomWriteProperty);
  TNumberFormatScope numbers;
  writer.Write(AObject);
}

void KPersistence::LoadSettingsFromStream(TObject* AObject, rtl::TStream* AStream) {
  // Rewinds first, so reading always starts at the beginning of the stream, whatever its position
  // was.
  AStream->SetPosition(0);
  KReader reader(AStream);
  reader.SetIOReference(FIOReference);
  reader.SetRootObject(FRootObject);
  reader.FOnCustomReadProperty =
      KReaderCustomReadPropertyEvent::FromFunction(&DoCustomReadProperty);
  TNumberFormatScope numbers;
  reader.Read(AObject);
}

void KPersistence::SaveSettingsToFile(TObject* AObject, const std::string& AFileName) {
  rtl::TMemoryStream ms;
  // The writer delivers its text when freed; the file is replaced only after
  // the whole object was written.
  SaveSettingsToStream(AObject, &ms);
  rtl::WriteFileAtomically(AFileName, std::string_view(reinterpret_cast<const char*>(ms.Memory()),
                                                       static_cast<size_t>(ms.Size())));
}

void KPersistence::LoadSettingsFromFile(TObject* AObject, const std::string& AFileName) {
  rtl::TMemoryStream ms;
  // The whole file is loaded into memory before parsing, so an exception from reading the file
  // leaves AObject untouched.
  ms.LoadFromFile(AFileName);
  LoadSettingsFromStream(AObject, &ms);
}

void KPersistence::dolog(const std::string& s) {
  // Records lines only while Flog is set by one of the AM calls. logtext is created with the first
  // line recorded.
  if (!Flog) return;
  if (!logtext) logtext = std::make_unique<rtl::TStringList>();
  logtext->Add(s);
}

namespace {
// A null source gives an empty list. Only the strings are copied, not the attached objects.
std::unique_ptr<rtl::TStringList> CopyLines(const rtl::TStringList* from) {
  auto r = std::make_unique<rtl::TStringList>();
  if (from)
    for (int i = 0; i < from->Count(); ++i) r->Add(from->Strings(i));
  return r;
}
}  // namespace

// aProps serves as exclusions in mode 1 and as inclusions in mode 2, and mode 0 ignores it. Events
// are excluded whatever adoEv says; adoEv only decides whether those exclusions are logged. The
// handler is installed before SetMode, so the mode line reaches the log when aDoLog is set.
std::unique_ptr<rtl::TStringList> KPersistence::AMSaveSettingsToStream(
    TObject* AObject, int32_t amode, const KExcludePropertyListArray& aProps, bool aDoLog,
    bool adoLogOnlyEx, bool adoEv, bool aExComps, rtl::TStream* AStream) {
  Fproplist = std::make_unique<rtl::TStringList>();
  KWriter writer(AStream);
  writer.FLog = aDoLog;
  writer.FonLog = tkjLogEvent::FromFunction([this](const std::string& s) { dolog(s); });
  Flog = aDoLog;
  writer.FLogEvents = adoEv;
  writer.FLogOnlyExcluded = adoLogOnlyEx;
  writer.SetMode(amode);
  writer.SetExcludedComponents(aExComps);
  writer.SetExcludeEvents(true);
  if (amode == 1) writer.fExProps = aProps;
  if (amode == 2) writer.fIncProps = aProps;
  writer.SetIOReference(FIOReference);
  writer.SetRootObject(FRootObject);
  writer.FOnCustomWriteProperty =
      KWriterCustomWritePropertyEvent::FromFunction(&DoCustomWriteProperty);
  TNumberFormatScope numbers;
  writer.Write(AObject);
  // Copies the paths, each with its owning object, that CheckProp recorded while fDoPropList was
  // set.
  for (int i = 0; i < writer.fPropList->Count(); ++i)
    Fproplist->AddObject(writer.fPropList->Strings(i), writer.fPropList->GetObject(i));
  return CopyLines(logtext.get());
}

std::unique_ptr<rtl::TStringList> KPersistence::AMLoadSettingsFromStream(
    TObject* AObject, int32_t amode, const KExcludePropertyListArray& aProps, bool aDoLog,
    bool adoLogOnlyEx, bool adoEv, bool aExComps, rtl::TStream* AStream) {
  // Configured the same way as AMSaveSettingsToStream. The returned lines are the log gathered
  // through dolog, copied after the read.
  AStream->SetPosition(0);
  KReader reader(AStream);
  reader.Flog = aDoLog;
  reader.Fonlog = tkjLogEvent::FromFunction([this](const std::string& s) { dolog(s); });
  Flog = aDoLog;
  reader.Flogevents = adoEv;
  reader.FlogOnlyExcluded = adoLogOnlyEx;
  reader.setmode(amode);
  reader.SetExcludedComponents(aExComps);
  reader.SetExcludeEvents(true);
  if (amode == 1) reader.fExProps = aProps;
  if (amode == 2) reader.fIncProps = aProps;
  reader.SetIOReference(FIOReference);
  reader.SetRootObject(FRootObject);
  reader.FOnCustomReadProperty =
      KReaderCustomReadPropertyEvent::FromFunction(&DoCustomReadProperty);
  TNumberFormatScope numbers;
  reader.Read(AObject);
  return CopyLines(logtext.get());
}

// --- the filter ------------------------------------------------------------------

namespace {

// Steps shared by the writer's and the reader's CheckProp; pfn receives the
// property's path, lines the log lines in order.
bool FilterProperty(const TFilterArgs& a, const TRttiProperty& prop, bool isWriter,
                    const std::function<bool(const std::string&)>& checkWild, std::string& pfn,
                    const std::function<void(const std::string&)>& log) {
  // Returns whether the property passes. pfn is the property's full dotted path. Inside a list
  // item, where objName is set, the ".ItemN" segment is removed before checking, so one entry
  // covers every item: "Main.List.Item0.Caption" is checked as "Main.List.Caption".
  const std::string pname = prop.Name();
  pfn = a.fullName + "." + pname;
  bool canDo = true, wasEvent = false;
  std::string ls, pfnToCheck = pfn;
  if (!isWriter) log("PROPP: " + pfn);
  // Event properties are rejected before the mode lists are consulted, so an inclusion entry
  // cannot bring one back.
  if (a.excludeEvents && prop.Kind() == rtl::tkMethod) {
    ls = "   '{EXCLUDED}: exEvents " + pfn + "',";
    canDo = false;
    wasEvent = true;
  } else {
    if (!a.objName.empty()) pfnToCheck = ChopIndex(pfn, ".Item");
    if (a.mode == 1) {
      canDo = !KPersistence::InPropertyList(a.exProps, pfnToCheck);
      if (!canDo) ls = "   '{EXCLUDED}: ISin ExProps " + pfnToCheck + "',";
    } else if (a.mode == 2) {
      canDo = KPersistence::InPropertyList(a.incProps, pfnToCheck) || checkWild(pfnToCheck);
      if (!canDo) ls = "   '{EXCLUDED}: NOTin IncProps " + pfnToCheck + "',";
    }
  }
  // Logging needs log on, needs logEvents for a rejected event, and, when logOnlyExcluded is set,
  // logs only properties that were rejected.
  bool shouldLog = a.log;
  if (shouldLog && wasEvent) shouldLog = a.logEvents;
  if (shouldLog && a.logOnlyExcluded) shouldLog = !canDo;
  if (shouldLog) {
    log("");
    if (isWriter) log("PFN TO CHECK: " + pfnToCheck);
    log("Full Name: \"" + pfn + "\"");
    if (!ls.empty()) log(ls);
    log(std::string(isWriter ? "   Writer ffullname: " : "   Reader ffullname: ") + a.fullName);
    log("   pname: " + pname);
    if (!a.objName.empty()) log("   **CHOPPEDLSIT: " + ChopIndex(pfn, ".Item"));
  }
  return canDo;
}

bool MatchWild(const rtl::TStringList* wild, const std::string& name,
               const std::function<void(const std::string&, const std::string&)>& trace) {
  // Matching is a case-insensitive prefix test, not bounded by segments, so the prefix
  // "form.panel" also matches "Form.Panel1.Caption". trace is called for each prefix before it is
  // tested.
  if (!wild) return false;
  const std::string lname = rtl::LowerCase(name);
  for (int i = 0; i < wild->Count(); ++i) {
    const std::string prefix = rtl::LowerCase(wild->Strings(i));
    if (trace) trace(name, prefix);
    if (lname.compare(0, prefix.size(), prefix) == 0) return true;
  }
  return false;
}

}  // namespace

// --- KWriter -------------------------------------------------------------------

KWriter::KWriter(rtl::TStream* AStream)
    : FWriter(std::make_unique<KJSONWriter>(AStream)),
      fPropList(std::make_unique<rtl::TStringList>()) {
  // These setters also overwrite gExcludeComponents and gExcludeEvents, so constructing a writer
  // resets the global flags that IsAssignableProperty reads.
  SetExcludedComponents(false);
  SetExcludeEvents(true);
  SetMode(0);
}

KWriter::~KWriter() = default;
tLogTest& KWriter::wisp() const { return ClassLogger(this); }

void KWriter::DoLog(const std::string& s) {
  if (FLog && FonLog) FonLog(s);
}

void KWriter::SetExcludedComponents(bool b) {
  FExcludedComponents = b;
  // Copied to the global so that IsAssignableProperty, a static function, sees this writer's
  // setting.
  gExcludeComponents = b;
  DoLog(b ? "Exclude Components TRUE" : "Exclude Components FALSE");
}
void KWriter::SetExcludeEvents(bool b) {
  FExcludeEvents = b;
  gExcludeEvents = b;
  DoLog(b ? "Exclude Events TRUE" : "Exclude Events FALSE");
}
void KWriter::SetMode(int32_t m) {
  fMode = m;
  if (m == 0) DoLog("MODE 0 (default)");
  if (m == 1) DoLog("MODE 1 (QD Ex Mode)");
  if (m == 2) DoLog("MODE 2 (QD Inc Mode)");
}
void KWriter::SetExcludeProperties(const KExcludePropertyListArray& a) {
  FExcludeProperties = a;
  KPersistence::FExcludeProperties = a;
}
void KWriter::SetIOReference(TObject* o) {
  FIOReference = o;
  KPersistence::FIOReference = o;
}
void KWriter::SetRootObject(TObject* o) {
  FRootObject = o;
  KPersistence::FRootObject = o;
}

void KWriter::GetWildIncs() {
  // Prefixes come from fIncProps in mode 2 and from fExProps otherwise. FilterProperty consults
  // CheckWild only in mode 2.
  FWildIncs = WildPrefixes(fMode == 2 ? fIncProps : fExProps);
  wisp().Send("Wildincs", FWildIncs.get());
}

bool KWriter::CheckWild(const std::string& AName) {
  // Prefix tests are traced only for names that contain "kmonitor".
  const bool monitor = AName.find("kmonitor") != std::string::npos;
  return MatchWild(FWildIncs.get(), AName, [&](const std::string& name, const std::string& prefix) {
    if (monitor) wisp().Send("WILD:" + name, prefix, kNormal);
  });
}

bool KWriter::CheckProp(TObject* AObject, const TRttiProperty& APropInfo) {
  // If FilterProperty throws, canDo keeps its initial true, so the property is still written; the
  // error goes to the logger and the log.
  bool canDo = true;
  try {
    std::string pfn;
    const TFilterArgs args{fMode,      FExcludeEvents,     FLog,
                           FLogEvents, FLogOnlyExcluded,   fExProps,
                           fIncProps,  FWriter->fFullName, FWriter->fObjName};
    canDo = FilterProperty(
        args, APropInfo, true, [this](const std::string& n) { return CheckWild(n); }, pfn,
        [this](const std::string& s) { DoLog(s); });
    // fPropList collects the path and owning object of each property that passes, for
    // AMSaveSettingsToStream to copy.
    if (fDoPropList && canDo) fPropList->AddObject(pfn, AObject);
  } catch (const std::exception& e) {
    wisp().error("CheckProp", std::string(e.what()), kError);
    DoLog(std::string("   ERROR - ") + e.what());
  }
  return canDo;
}

void KWriter::Write(TObject* AObject) {
  // The wildcard prefixes are built once per Write, before any property is checked.
  if (fMode != 0) GetWildIncs();
  WriteObject(AObject);
}

void KWriter::WriteArray(const std::string& AName, const std::vector<TObject*>& AObjects) {
  // Produces {"AName": [...]}, the shape that KReader::ReadArray reads. A null pointer in AObjects
  // becomes a null element.
  FWriter->WriteBeginObject();
  FWriter->WriteName(AName);
  FWriter->WriteBeginArray();
  for (TObject* o : AObjects) WriteItem(TValue::FromObject(o));
  FWriter->WriteEndArray();
  FWriter->WriteEndObject();
}

// An item of a container: an object as a single object, none as null.
void KWriter::WriteItem(const TValue& v) {
  // Values that are not objects, such as scalars from dictionaries or lists, are written by their
  // kind.
  if (v.Kind() != rtl::tkClass) {
    WriteScalar(*FWriter, v);
    return;
  }
  TObject* o = v.AsObject();
  if (o)
    WriteSingleObject(o);
  else
    FWriter->WriteNull();
}

void KWriter::WriteGenericObjectList(TObject* list) {
  auto* gl = dynamic_cast<rtl::IGenericList*>(list);
  // FDeferredName is the member name still pending for this list. Items are named after it as
  // ".Item0", ".Item1" and so on, and ChopIndex removes that segment again when filtering.
  const std::string rootName = FWriter->FDeferredName;
  const std::string oldRootName = FWriter->fFullName;
  // A list inside an item of another list gives the outer item its name back.
  const std::string oldObjName = FWriter->fObjName;
  FWriter->WriteBeginArray();
  const int n = gl ? gl->GetCount() : 0;
  for (int i = 0; i < n; ++i) {
    FWriter->fObjName = rootName + ".Item" + std::to_string(i);
    WriteItem(gl->GetItemValue(i));
  }
  FWriter->WriteEndArray();
  FWriter->fObjName = oldObjName;
  FWriter->fFullName = oldRootName;
}

void KWriter::WriteObject(TObject* o) {
  KJSONWriter& w = *FWriter;
  if (!o) {
    w.WriteNull();
    return;
  }
  const TClass c = o->ClassType();
  // The order of these tests matters. Scalar generic lists come before the catch-all
  // IsGenericList(c, ""), which would also accept them, and generic lists and dictionaries come
  // before the name-based checks for TList, collections, bitmaps and TStrings.
  if (KPersistence::IsGenericList(c, "String")) {
    auto* gl = dynamic_cast<rtl::IGenericList*>(o);
    w.WriteBeginArray();
    for (int i = 0, n = gl ? gl->GetCount() : 0; i < n; ++i)
      w.WriteString(gl->GetItemValue(i).AsString());
    w.WriteEndArray();
    return;
  }
  if (KPersistence::IsGenericList(c, "Integer")) {
    auto* gl = dynamic_cast<rtl::IGenericList*>(o);
    w.WriteBeginArray();
    for (int i = 0, n = gl ? gl->GetCount() : 0; i < n; ++i)
      w.WriteInteger(gl->GetItemValue(i).AsInt64());
    w.WriteEndArray();
    return;
  }
  if (KPersistence::IsGenericList(c, "Double")) {
    auto* gl = dynamic_cast<rtl::IGenericList*>(o);
    w.WriteBeginArray();
    for (int i = 0, n = gl ? gl->GetCount() : 0; i < n; ++i)
      w.WriteDouble(gl->GetItemValue(i).AsExtended());
    w.WriteEndArray();
    return;
  }
  if (KPersistence::IsGenericList(c, "")) {
    WriteGenericObjectList(o);
    return;
  }
  if (KPersistence::IsGenericDictionary(c)) {
    auto* gd = dynamic_cast<rtl::IGenericDictionary*>(o);
    w.WriteBeginArray();
    if (gd)
      for (const auto& [key, value] : gd->GetPairs()) {
        w.WriteBeginObject();
        w.WriteName(KeyName(key));
        WriteItem(value);
        w.WriteEndObject();
      }
    w.WriteEndArray();
    return;
  }
  if (KPersistence::IsList(c)) {
    auto* gl = dynamic_cast<rtl::IGenericList*>(o);
    w.WriteBeginArray();
    for (int i = 0, n = gl ? gl->GetCount() : 0; i < n; ++i) WriteItem(gl->GetItemValue(i));
    w.WriteEndArray();
    return;
  }
  if (KPersistence::IsCollection(c)) {
    auto* coll = rtl::As<rtl::TCollection>(o);
    w.WriteBeginArray();
    if (coll)
      for (rtl::TCollectionItem* item : *coll) WriteSingleObject(item);
    w.WriteEndArray();
    return;
  }
  if (KPersistence::IsBitmap(c)) {
    auto* bmp = rtl::As<pack::KBitmap>(o);
    // A missing or empty bitmap is written as "", which ReadBitmap turns back into a 0×0 bitmap.
    // Otherwise the saved stream is written as one hexadecimal string.
    if (!bmp || bmp->IsEmpty()) {
      w.WriteString("");
      return;
    }
    rtl::TMemoryStream ms;
    bmp->SaveToStream(&ms);
    w.WriteString(pack::BytesToHex(ms.Memory(), static_cast<size_t>(ms.Size())));
    return;
  }
  if (KPersistence::IsDescendingClass(c, {"TStrings"})) {
    auto* s = rtl::As<rtl::TStrings>(o);
    w.WriteBeginArray();
    for (int i = 0, n = s ? s->Count() : 0; i < n; ++i) w.WriteString(s->Strings(i));
    w.WriteEndArray();
    return;
  }
  // Classes that the IO reference claims are written as its reference string, not as nested
  // objects. KReader stores these strings in FReferences for SolveReferences.
  if (FIOReference) {
    if (auto* io = rtl::Supports<IKPersistenceIO>(FIOReference);
        io && io->NeedsObjectReference(c)) {
      w.WriteString(io->GetObjectReference(o));
      return;
    }
  }
  WriteSingleObject(o);
}

void KWriter::WriteSingleObject(TObject* o) {
  FWriter->WriteBeginObject();
  // The class-name member must come first, because ReadClassName expects it as the object's first
  // member.
  if (!KPersistence::ClassTypeVariable.empty()) {
    FWriter->WriteName(KPersistence::ClassTypeVariable);
    FWriter->WriteString(o->ClassName());
  }
  WriteProperties(o);
  FWriter->WriteEndObject();
}

void KWriter::WriteProperties(TObject* o) {
  // Properties are written in SortedProperties order, case-insensitive by name, with one entry per
  // name.
  for (const TRttiProperty& prop : KPersistence::SortedProperties(o->ClassType()))
    WriteProperty(o, prop);
}

void KWriter::WriteProperty(TObject* o, const TRttiProperty& prop) {
  const std::string& name = prop.Name();
  const TTypeKind kind = prop.Kind();
  bool canWrite;
  // In mode 0 an object implementing IKPersistence decides for itself; any other object is checked
  // by bare name against the global list. Modes 1 and 2 filter by full path through CheckProp.
  if (fMode == 0) {
    if (auto* p = rtl::Supports<IKPersistence>(o))
      canWrite = p->CanSaveProperty(o, name, kind);
    else
      canWrite = !KPersistence::InPropertyList(KPersistence::FExcludeProperties, name);
  } else {
    canWrite = CheckProp(o, prop);
  }
  if (!canWrite) {
    DoLog("   Skipped " + name);
    return;
  }
  if (!FLogOnlyExcluded) DoLog("   Writing " + name);
  if (FOnCustomWriteProperty) {
    // The handler runs before the name is written. When it clears flag, nothing is written for
    // this property, so a handler that takes over must write both the name and the value.
    bool flag = true;
    FOnCustomWriteProperty(o, name, kind, FWriter.get(), flag);
    if (!flag) return;
  }
  FWriter->WriteName(name);
  // Only readable class properties are handled here; unreadable ones fall through to
  // WritePropInfoValue, which writes null. An assignable value is written as its component name,
  // or as "" when it is no component.
  if (kind == rtl::tkClass && prop.IsReadable()) {
    TObject* v = prop.GetValue(o).AsObject();
    bool assignable = KPersistence::IsAssignableProperty(o, prop);
    if (FOnCustomIsAssignableProperty) FOnCustomIsAssignableProperty(o, name, assignable);
    if (!assignable)
      WriteObject(v);
    else if (auto* comp = rtl::As<rtl::TComponent>(v))
      FWriter->WriteString(comp->Name());
    else
      FWriter->WriteString("");
    return;
  }
  WritePropInfoValue(o, prop);
}

void KWriter::WritePropInfoValue(TObject* o, const TRttiProperty& prop) {
  KJSONWriter& w = *FWriter;
  if (!prop.IsReadable()) {
    w.WriteNull();
    return;
  }
  const rtl::TTypeInfo* type = prop.PropertyType();
  switch (prop.Kind()) {
    case rtl::tkInteger: {
      const int64_t v = prop.GetValue(o).AsOrdinal();
      // Color types are written as text: 0 becomes "gcNull", anything else "#RRGGBB". This matches
      // ReadPropInfoValue.
      if (KPersistence::IsColor(type->Name))
        w.WriteString(v == 0 ? std::string("gcNull") : ColorText(static_cast<uint32_t>(v)));
      else
        w.WriteInteger(v);
      break;
    }
    case rtl::tkChar:
    case rtl::tkWChar:
      w.WriteString(CharText(prop.Kind(), prop.GetValue(o).AsOrdinal()));
      break;
    case rtl::tkString:
    case rtl::tkLString:
    case rtl::tkUString:
      w.WriteString(prop.GetValue(o).AsString());
      break;
    case rtl::tkEnumeration:
      if (type->IsBoolean())
        w.WriteBoolean(prop.GetValue(o).AsOrdinal() != 0);
      else
        w.WriteInteger(prop.GetValue(o).AsOrdinal());
      break;
    case rtl::tkSet:
    case rtl::tkInt64:
      w.WriteInteger(prop.GetValue(o).AsOrdinal());
      break;
    case rtl::tkFloat:
      w.WriteDouble(prop.GetValue(o).AsExtended());
      break;
    case rtl::tkMethod: {
      const TValue v = prop.GetValue(o);
      const void* code = nullptr;
      void* data = nullptr;
      // Only the code address is used. Its method name on FRootObject is written, and without a
      // root or a handler the value is null.
      if (type->MethodParts) type->MethodParts(v, &code, &data);
      if (code && KPersistence::FRootObject)
        w.WriteString(rtl::MethodName(KPersistence::FRootObject, code));
      else
        w.WriteNull();
      break;
    }
    default:
      w.WriteNull();
  }
  // Adds a second member, "IsUIUnits": true, directly after a font's Size. ReadPropInfoValue
  // consumes it and rescales the size only when it is false.
  if (prop.Name() == "Size" && IsFontClass(o->ClassType())) {
    w.WriteName("IsUIUnits");
    w.WriteBoolean(true);
  }
}

// --- KReader -------------------------------------------------------------------

KReader::KReader(rtl::TStream* AStream) : FReader(std::make_unique<KJSONReader>(AStream)) {}
KReader::~KReader() = default;
tLogTest& KReader::wisp() const { return ClassLogger(this); }

void KReader::doLog(const std::string& s) {
  if (Flog && Fonlog) Fonlog(s);
}

void KReader::SetExcludedComponents(bool b) {
  FExcludedComponents = b;
  gExcludeComponents = b;
  doLog(b ? "Exclude Components TRUE" : "Exclude Components FALSE");
}
void KReader::SetExcludeEvents(bool b) {
  FExcludeEvents = b;
  gExcludeEvents = b;
  doLog(b ? "Exclude Events TRUE" : "Exclude Events FALSE");
}
void KReader::setmode(int32_t m) {
  Fmode = m;
  if (m == 0) doLog("MODE 0 (default)");
  if (m == 1) doLog("MODE 1 (QD Ex Mode)");
  if (m == 2) doLog("MODE 2 (QD Inc Mode)");
}
void KReader::SetExcludeProperties(const KExcludePropertyListArray& a) {
  FExcludeProperties = a;
  KPersistence::FExcludeProperties = a;
}
void KReader::SetIOReference(TObject* o) {
  FIOReference = o;
  KPersistence::FIOReference = o;
}
void KReader::SetRootObject(TObject* o) {
  FRootObject = o;
  KPersistence::FRootObject = o;
}

void KReader::GetWildIncs() {
  FWildIncs = WildPrefixes(Fmode == 2 ? fIncProps : fExProps);
  wisp().Send("WildIncs", FWildIncs.get());
}

bool KReader::CheckWild(const std::string& AName) { return MatchWild(FWildIncs.get(), AName, {}); }

// Unlike the writer's CheckProp, this one records no paths. A throwing check also leaves canDo
// true, so the value is read.
bool KReader::CheckProp(TObject*, const TRttiProperty& APropInfo) {
  bool canDo = true;
  try {
    std::string pfn;
    const TFilterArgs args{Fmode,      FExcludeEvents,     Flog,
                           Flogevents, FlogOnlyExcluded,   fExProps,
                           fIncProps,  FReader->fFullName, FReader->fObjName};
    canDo = FilterProperty(
        args, APropInfo, false, [this](const std::string& n) { return CheckWild(n); }, pfn,
        [this](const std::string& s) { doLog(s); });
  } catch (const std::exception& e) {
    wisp().error("CheckProp", std::string(e.what()), kError);
    doLog(std::string("   ERROR - ") + e.what());
  }
  return canDo;
}

namespace {
// Counts one level of object nesting for as long as it lives.
class TDepthGuard {
 public:
  // The counter is decremented again before throwing, because a constructor that throws never runs
  // its destructor and the count would otherwise stay one too high.
  explicit TDepthGuard(int& depth) : fDepth(depth) {
    if (++fDepth > kMaxReadDepth) {
      --fDepth;
      throw EKReaderException("Objects nested deeper than " + std::to_string(kMaxReadDepth) +
                              " levels");
    }
  }
  ~TDepthGuard() { --fDepth; }
  TDepthGuard(const TDepthGuard&) = delete;
  TDepthGuard& operator=(const TDepthGuard&) = delete;

 private:
  int& fDepth;
};
}  // namespace

// Fills an existing object, and a container object is filled as its container kind. The wildcard
// prefixes are built first, as in KWriter::Write.
void KReader::Read(TObject* AObject) {
  if (Fmode != 0) GetWildIncs();
  ReadObject(AObject);
}

// Creates the object from the class named in the JSON, or from AClass; the caller owns the result.
TObject* KReader::Read(TClass AClass) {
  if (Fmode != 0) GetWildIncs();
  return ReadSingleObject(AClass);
}

std::vector<std::unique_ptr<TObject>> KReader::ReadArray(const std::string& AName) {
  std::vector<std::unique_ptr<TObject>> result;
  KJSONReader& r = *FReader;
  r.ReadBeginObject();
  // Members other than AName are skipped, null elements are dropped, and every member named AName
  // adds its elements. Each element's class comes from its class-name member.
  while (r.HasNext()) {
    if (r.ReadName() != AName) {
      r.SkipValue();
      continue;
    }
    r.ReadBeginArray();
    while (r.HasNext()) {
      if (r.IsNull()) {
        r.ReadNull();
        continue;
      }
      result.emplace_back(ReadSingleObject(TObject::StaticClass()));
    }
    r.ReadEndArray();
  }
  r.ReadEndObject();
  return result;
}

void KReader::SolveReferences() {
  // Sets each property that was deferred during reading to the object that the IO reference finds
  // for its id. Read does not call it here, so it belongs after the whole tree has been read and
  // the targets exist.
  auto* io = rtl::Supports<IKPersistenceIO>(FIOReference);
  if (!io) return;
  for (const auto& ref : FReferences)
    ref->Prop.SetValue(ref->Instance, TValue::FromObject(io->FindObject(ref->Id)));
}

// Containers read into v; false when v is no container.
bool KReader::ReadContainer(TObject* v) {
  // Checks containers in the same order as KWriter::WriteObject, so each JSON shape is read back
  // by the branch that wrote it.
  const TClass c = v->ClassType();
  if (KPersistence::IsGenericList(c, "String") || KPersistence::IsGenericList(c, "Double") ||
      KPersistence::IsGenericList(c, "Integer")) {
    ReadGenericScalarList(v);
  } else if (KPersistence::IsGenericList(c, "")) {
    ReadGenericObjectList(v);
  } else if (KPersistence::IsGenericDictionary(c)) {
    ReadGenericDictionary(v);
  } else if (KPersistence::IsList(c)) {
    ReadGenericObjectList(v);
  } else if (KPersistence::IsCollection(c)) {
    ReadCollection(v);
  } else if (KPersistence::IsBitmap(c)) {
    ReadBitmap(v);
  } else if (KPersistence::IsDescendingClass(c, {"TStrings"})) {
    ReadStrings(v);
  } else {
    return false;
  }
  return true;
}

void KReader::ReadObject(TObject* o) {
  if (!o) {
    FReader->ReadNull();
    return;
  }
  if (ReadContainer(o)) return;
  ReadSingleObjectInto(o);
}

// Does not test for containers, because ReadProperty has already tried ReadContainer on the value.
void KReader::ReadExistingObject(TObject* o) {
  if (!o) {
    FReader->ReadNull();
    return;
  }
  ReadSingleObjectInto(o);
}

// The class-name member that must open an object when ClassTypeVariable is set.
void KReader::ReadClassName(std::string* AClassName) {
  const std::string& ctv = KPersistence::ClassTypeVariable;
  if (ctv.empty()) return;
  // When ClassTypeVariable is set, the object's first member must carry that name, otherwise
  // reading fails with EKReaderException.
  if (!FReader->HasNext() || FReader->Peek() != jstoName || FReader->ReadName() != ctv)
    throw EKReaderException("\"" + ctv + "\" property not found in Object descriptor.");
  std::string name = FReader->ReadString();
  if (AClassName) *AClassName = std::move(name);
}

void KReader::ReadSingleObjectInto(TObject* o) {
  TDepthGuard depth(fDepth);
  FReader->ReadBeginObject();
  // The class name is read and dropped, because the existing object keeps its own class.
  ReadClassName(nullptr);
  ReadProperties(o);
  FReader->ReadEndObject();
}

TObject* KReader::ReadSingleObject(TClass AClass) {
  TDepthGuard depth(fDepth);
  FReader->ReadBeginObject();
  std::string className;
  ReadClassName(&className);
  if (className.empty()) className = AClass->Name();
  std::unique_ptr<TObject> obj;
  // With an IO reference, only an IKBasePersistenceIO creates objects. Without one, CreateObject's
  // exceptions propagate. When no object results, AClass is created directly, and failures there
  // are only logged. If that also fails, ReadProperties gets a null object, skips every member,
  // and the call returns null.
  if (FIOReference) {
    if (auto* base = rtl::Supports<IKBasePersistenceIO>(FIOReference))
      obj.reset(base->CreateObject(className, AClass));
  } else {
    obj.reset(KPersistence::CreateObject(className, AClass));
  }
  if (!obj) {
    try {
      obj.reset(AClass->CreateInstance());
    } catch (const std::exception& e) {
      wisp().error("ReadSingleObject", std::string(e.what()), kError);
    }
  }
  ReadProperties(obj.get());
  FReader->ReadEndObject();
  return obj.release();
}

void KReader::ReadProperties(TObject* o) {
  KJSONReader& r = *FReader;
  // Members are matched by name, so their order in the JSON does not matter. Unknown and
  // non-published names are skipped with their values.
  while (r.HasNext()) {
    if (r.IsNull()) {
      r.ReadNull();
      continue;
    }
    const std::string& name = r.ReadName();
    TRttiProperty prop;
    if (o) {
      prop = o->ClassType()->FindProperty(name);
      if (prop && !prop.IsPublished()) prop = TRttiProperty();
    }
    if (prop)
      ReadProperty(o, prop);
    else
      r.SkipValue();
  }
}

void KReader::ReadProperty(TObject* o, const TRttiProperty& prop) {
  KJSONReader& r = *FReader;
  // The depth and both names are saved so that a failed member can be unwound to this point
  // without disturbing the members that follow.
  const int depth = r.Depth();
  const std::string fullName = r.fFullName, objName = r.fObjName;
  const std::string name = prop.Name();
  try {
    const TTypeKind kind = prop.Kind();
    bool canRead;
    if (Fmode == 0) {
      if (auto* p = rtl::Supports<IKPersistence>(o))
        canRead = p->CanLoadProperty(o, name, kind);
      else
        canRead = !KPersistence::InPropertyList(KPersistence::FExcludeProperties, name);
    } else {
      canRead = CheckProp(o, prop);
    }
    if (!canRead) {
      r.SkipValue();
      return;
    }
    // Unlike the writer's handler, this one is called after the name has been read, with the
    // reader positioned on the value. A handler that clears flag must consume the value itself.
    if (FOnCustomReadProperty) {
      bool flag = true;
      FOnCustomReadProperty(o, name, kind, &r, flag);
      if (!flag) return;
    }
    if (kind != rtl::tkClass) {
      ReadPropInfoValue(o, prop);
      return;
    }
    if (!prop.IsReadable()) {
      r.SkipValue();
      return;
    }
    TObject* v = prop.GetValue(o).AsObject();
    // An existing container value is refilled in place instead of being replaced.
    if (v && ReadContainer(v)) return;
    const TClass c = KPersistence::GetPropInfoDataTypeInfoClassType(prop);
    // A value of a class the IO reference claims is a reference string. It is kept in FReferences
    // until SolveReferences runs; a null sets the property to nil at once.
    if (auto* io = rtl::Supports<IKPersistenceIO>(FIOReference);
        io && c && io->NeedsObjectReference(c)) {
      if (r.IsNull()) {
        r.ReadNull();
        if (prop.IsWritable()) prop.SetValue(o, TValue::FromObject(nullptr));
      } else {
        FReferences.push_back(std::make_unique<KObjectReference>(o, prop, r.ReadString()));
      }
      return;
    }
    bool assignable = KPersistence::IsAssignableProperty(o, prop);
    if (FOnCustomIsAssignableProperty) FOnCustomIsAssignableProperty(o, name, assignable);
    if (assignable) {
      const std::string compName = r.ReadString();
      // Assignable values are component names looked up in the root. When the root is no
      // TComponent, the name is consumed and the property is left unchanged.
      if (auto* root = rtl::As<rtl::TComponent>(KPersistence::FRootObject)) {
        rtl::TComponent* found = compName.empty() ? nullptr : root->FindComponent(compName);
        // A component of another class than the property's is not taken.
        if (found && c && !found->InheritsFrom(c)) found = nullptr;
        if (prop.IsWritable()) prop.SetValue(o, TValue::FromObject(found));
      }
    } else {
      ReadExistingObject(v);
    }
  } catch (const std::exception& e) {
    doLog("FAIL " + name + " (" + e.what() + ") " + " kreader.readproperty");
    r.fFullName = fullName;
    r.fObjName = objName;
    // Leave the reader behind this member's value: close what the failed
    // read opened, or skip the value when it is still pending.
    while (r.Depth() > depth) {
      switch (r.Peek()) {
        case jstoEndObject:
          r.ReadEndObject();
          break;
        case jstoEndArray:
          r.ReadEndArray();
          break;
        case jstoName:
          r.ReadName();
          break;
        case jstoEOF:
          // At the end of input there is nothing left to skip, so the original exception is raised
          // again.
          throw;
        default:
          r.SkipValue();
      }
    }
    r.fFullName = fullName;
    r.fObjName = objName;
    // After unwinding, a value that is still pending at this member's depth is skipped, so the
    // next token is the following name or the end of the object.
    if (r.Depth() == depth && r.Peek() != jstoName && r.Peek() != jstoEndObject) r.SkipValue();
  }
}

void KReader::ReadPropInfoValue(TObject* o, const TRttiProperty& prop) {
  KJSONReader& r = *FReader;
  try {
    // A null leaves the property unchanged. A read-only property still consumes its value, so the
    // reader stays in step.
    if (r.IsNull()) {
      r.ReadNull();
      return;
    }
    if (!prop.IsReadable()) {
      r.SkipValue();
      return;
    }
    const rtl::TTypeInfo* type = prop.PropertyType();
    const bool set = prop.IsWritable();
    switch (prop.Kind()) {
      case rtl::tkInteger:
        if (KPersistence::IsColor(type->Name)) {
          const uint32_t c = ColorFromText(r.ReadString());
          if (set) prop.SetValue(o, TValue::FromOrdinal(type, c));
        } else {
          const int32_t v = r.ReadInteger();
          if (set) prop.SetValue(o, TValue::FromOrdinal(type, v));
        }
        break;
      case rtl::tkChar:
      case rtl::tkWChar: {
        const int64_t code = CharCode(r.ReadString());
        if (set) prop.SetValue(o, TValue::FromOrdinal(type, code));
        break;
      }
      case rtl::tkString:
      case rtl::tkLString:
      case rtl::tkUString: {
        std::string s = r.ReadString();
        if (set) prop.SetValue(o, TValue::FromString(std::move(s)));
        break;
      }
      case rtl::tkEnumeration:
        if (type->IsBoolean()) {
          const bool b = r.ReadBoolean();
          if (set) prop.SetValue(o, TValue::FromOrdinal(type, b ? 1 : 0));
        } else {
          const int32_t v = r.ReadInteger();
          if (set) prop.SetValue(o, TValue::FromOrdinal(type, v));
        }
        break;
      case rtl::tkSet: {
        const int32_t v = r.ReadInteger();
        if (set) prop.SetValue(o, TValue::FromOrdinal(type, v));
        break;
      }
      case rtl::tkFloat: {
        const double v = r.ReadDouble();
        if (set) prop.SetValue(o, TValue::FromFloat(type, v));
        break;
      }
      case rtl::tkInt64: {
        const int64_t v = r.ReadInt64();
        if (set) prop.SetValue(o, TValue::FromOrdinal(type, v));
        break;
      }
      case rtl::tkMethod:
        if (KPersistence::FRootObject) {
          const std::string method = r.ReadString();
          if (set && type->MakeMethod) {
            TObject* root = KPersistence::FRootObject;
            rtl::TRttiMethod m = root->ClassType()->FindMethod(method);
            // The named method is used only when its signature matches the event type. Otherwise
            // the property is set to an empty method. Without a root, the JSON must hold a null,
            // which is what the writer produces.
            const bool fits = m && m.Signature() == type->MethodSignature;
            prop.SetValue(o, fits ? type->MakeMethod(m.CodeAddress(), root)
                                  : type->MakeMethod(nullptr, nullptr));
          }
        } else {
          r.ReadNull();
        }
        break;
      default:
        r.ReadNull();
    }
    if (prop.Name() == "Size" && IsFontClass(o->ClassType()) && r.HasNext() &&
        r.Peek() == jstoName && r.PeekName() == "IsUIUnits") {
      r.ReadName();
      // When IsUIUnits is false, the size is multiplied by 96/72, so 9 becomes 12. The writer
      // always writes true, so this applies only to JSON that carries false.
      if (!r.ReadBoolean() && set)
        prop.SetValue(o, TValue::FromFloat(type, prop.GetValue(o).AsExtended() * 96.0 / 72.0));
    }
  } catch (const std::exception& e) {
    // Errors are logged and swallowed, so a failing value never aborts reading of the object's
    // remaining members.
    doLog("SET FAIL " + prop.Name() + " (" + e.what() + ") " + " kreader.readpropinfovalue");
  }
}

TClass KReader::ItemClassOf(TObject* container, TClass fallback) {
  // An IKBaseListIO container names its item class. Without one, fallback is used, and without
  // fallback TObject.
  if (auto* io = rtl::Supports<IKBaseListIO>(container))
    if (TClass c = io->GetItemClass()) return c;
  return fallback ? fallback : TObject::StaticClass();
}

// Hands a created item to its container; the item is freed when that fails.
void KReader::AddCreated(TObject* container, std::unique_ptr<TObject> item) {
  // FixOwners runs before the item is added. Only an IGenericList container takes ownership;
  // otherwise the unique_ptr frees the item when it goes out of scope.
  if (!item) return;
  if (auto* io = rtl::Supports<IKPersistenceIO>(FIOReference)) io->FixOwners(item.get(), container);
  if (auto* gl = dynamic_cast<rtl::IGenericList*>(container)) {
    gl->AddValue(TValue::FromObject(item.get()));
    item.release();
  }
}

void KReader::ReadGenericScalarList(TObject* list) {
  KJSONReader& r = *FReader;
  auto* gl = dynamic_cast<rtl::IGenericList*>(list);
  if (!gl) {
    r.SkipValue();
    return;
  }
  const rtl::TTypeInfo* type = gl->ItemType();
  // The list is cleared first, so the JSON replaces its contents; null elements are dropped.
  gl->ClearItems();
  r.ReadBeginArray();
  while (r.HasNext()) {
    if (r.IsNull()) {
      r.ReadNull();
      continue;
    }
    gl->AddValue(ReadScalar(r, type));
  }
  r.ReadEndArray();
}

void KReader::ReadGenericObjectList(TObject* list) {
  KJSONReader& r = *FReader;
  auto* gl = dynamic_cast<rtl::IGenericList*>(list);
  TClass itemClass = nullptr;
  if (auto* io = rtl::Supports<IKBaseListIO>(list)) itemClass = io->GetItemClass();
  if (!itemClass) {
    // The item class is named between the first "<" and the following ">".
    const std::string& n = list->ClassName();
    const size_t lt = n.find('<');
    const size_t gt = lt == std::string::npos ? lt : n.find('>', lt);
    std::string name = lt == std::string::npos ? std::string() : n.substr(lt + 1, gt - lt - 1);
    if (const size_t dot = name.rfind('.'); dot != std::string::npos) name.erase(0, dot + 1);
    itemClass = rtl::FindClass(name);
    if (!itemClass && gl && gl->ItemType()) itemClass = gl->ItemType()->ClassType;
    if (!itemClass) {
      wisp().error("ReadGenericObjectList", "Class " + name + " not found", kError);
      itemClass = TObject::StaticClass();
    }
  }
  const std::string rootName = r.fDeferredName;
  const std::string oldRootName = r.fFullName;
  const std::string oldObjName = r.fObjName;
  if (gl) gl->ClearItems();
  r.ReadBeginArray();
  // Items are named through fObjName, not after the list's member.
  r.fDeferredName.clear();
  int i = 0;
  while (r.HasNext()) {
    if (r.IsNull()) {
      r.ReadNull();
      continue;
    }
    // Items are numbered from 1 here, ".Item1" for the first; ChopIndex removes the whole segment,
    // so filtering is the same as in the writer.
    ++i;
    r.fObjName = rootName + ".Item" + std::to_string(i);
    std::unique_ptr<TObject> item(ReadSingleObject(itemClass));
    AddCreated(list, std::move(item));
  }
  r.ReadEndArray();
  r.fObjName = oldObjName;
  r.fFullName = oldRootName;
}

void KReader::ReadGenericDictionary(TObject* dict) {
  KJSONReader& r = *FReader;
  auto* gd = dynamic_cast<rtl::IGenericDictionary*>(dict);
  if (!gd) {
    r.SkipValue();
    return;
  }
  const rtl::TTypeInfo* valueType = gd->ValueType();
  const bool objects = valueType && valueType->Kind == rtl::tkClass;
  const TClass itemClass =
      ItemClassOf(dict, objects && valueType->ClassType ? valueType->ClassType : nullptr);
  gd->ClearItems();
  r.ReadBeginArray();
  while (r.HasNext()) {
    if (r.IsNull()) {
      r.ReadNull();
      continue;
    }
    // Each pair is a one-member object {"key": value}. A null object value is stored as a null
    // pointer under its key.
    r.ReadBeginObject();
    const std::string key = r.ReadName();
    if (objects) {
      std::unique_ptr<TObject> item;
      if (r.IsNull())
        r.ReadNull();
      else
        item.reset(ReadSingleObject(itemClass));
      gd->AddValue(KeyValue(gd->KeyType(), key), TValue::FromObject(item.get()));
      item.release();
    } else {
      gd->AddValue(KeyValue(gd->KeyType(), key), ReadScalar(r, valueType));
    }
    r.ReadEndObject();
  }
  r.ReadEndArray();
}

void KReader::ReadCollection(TObject* coll) {
  KJSONReader& r = *FReader;
  auto* c = rtl::As<rtl::TCollection>(coll);
  if (!c) {
    r.SkipValue();
    return;
  }
  const TClass itemClass = ItemClassOf(coll, c->ItemClass());
  c->Clear();
  r.ReadBeginArray();
  while (r.HasNext()) {
    if (r.IsNull()) {
      r.ReadNull();
      continue;
    }
    // Each element is read into a temporary of the item class, then copied by Assign onto an item
    // created by the IO interface or by Add. The temporary is freed at the end of every pass.
    std::unique_ptr<TObject> temp(ReadSingleObject(itemClass));
    if (auto* source = rtl::As<rtl::TPersistent>(temp.get())) {
      rtl::TCollectionItem* item = nullptr;
      if (auto* io = rtl::Supports<IKBaseCollectionIO>(coll))
        item = io->AddItem(temp.get());
      else
        item = c->Add();
      if (item) item->Assign(source);
    }
  }
  r.ReadEndArray();
}

void KReader::ReadBitmap(TObject* bmp) {
  KJSONReader& r = *FReader;
  // A null is left unread on purpose; ReadProperties sees it as a null at member level and
  // consumes it there.
  if (r.IsNull()) return;  // left for the member loop
  const std::string hex = r.ReadString();
  auto* b = rtl::As<pack::KBitmap>(bmp);
  if (!b) return;
  if (hex.empty()) {
    b->SetSize(0, 0);
    return;
  }
  rtl::TMemoryStream ms;
  pack::HexToStream(hex, &ms);
  ms.SetPosition(0);
  b->LoadFromStream(&ms);
}

void KReader::ReadStrings(TObject* strings) {
  KJSONReader& r = *FReader;
  auto* s = rtl::As<rtl::TStrings>(strings);
  if (!s) {
    r.SkipValue();
    return;
  }
  // The JSON replaces the strings; null elements are dropped.
  s->Clear();
  r.ReadBeginArray();
  while (r.HasNext()) {
    if (r.IsNull()) {
      r.ReadNull();
      continue;
    }
    s->Add(r.ReadString());
  }
  r.ReadEndArray();
}

// --- unit start-up -----------------------------------------------------------------

void KPersistenceClassFinalization() {
  // Clearing ClassTypeVariable makes later writers omit the class-name member and later readers
  // stop requiring it.
  KPersistence::FExcludeProperties.clear();
  KPersistence::ClassTypeVariable.clear();
}

// Must run before any object is written or read, so that writer and reader agree on the "$type"
// member.
void KPersistenceInitialization() { KPersistence::ClassTypeVariable = "$type"; }

}  // namespace k
