/*
 * Converts objects to JSON and back through the RTTI, with tSerializeroptions deciding what is
 * left out and collecting log text. TJsonSerializer owns a TJsonRttiWalker and a default options
 * object, which SetO can swap for caller options. Writing runs SerializeObject, filters each
 * property through Passes, and recurses through SerializeValue, SerializeRecord, SerializeDynArray
 * and SerializeList. Reading parses the text and runs DeserializeObject, which fills existing
 * objects and records in place and creates new objects only where a class property is empty.
 * Failures are thrown as ESerializeError or EDeserializeError, and each level prepends its own
 * context.
 */
#include "util/libSerializer.h"

#include <charconv>
#include <cmath>

#include "rtl/containers.h"
#include "rtl/datetime.h"
#include "rtl/formatsettings.h"
#include "rtl/guid.h"
#include "rtl/jsonattributes.h"
#include "rtl/rtti.h"
#include "rtl/rttibuilder.h"
#include "rtl/sysutils.h"
#include "rtl/utf16.h"
#include "rtl/variant.h"
#include "util/LibK.h"
#include "util/libRTTI.h"

namespace k {

using rtl::TJSONValue;
using rtl::TJSONValuePtr;
using rtl::TValue;

// The exclusion lists and Log are exposed read-only, so callers edit those lists in place rather
// than replacing them.
RTL_REGISTER(tSerializeroptions, "libSerializer") {
  b.property("LogErrors", &tSerializeroptions::LogErrors, &tSerializeroptions::SetLogErrors)
      .readonly("ExProps", &tSerializeroptions::ExProps)
      .readonly("ExRecs", &tSerializeroptions::ExRecs)
      .property("LogInfo", &tSerializeroptions::LogInfo, &tSerializeroptions::SetLogInfo)
      .property("IncEx", &tSerializeroptions::IncEx, &tSerializeroptions::SetIncEx)
      .readonly("ExClasses", &tSerializeroptions::ExClasses)
      .property("IncErrors", &tSerializeroptions::IncErrors, &tSerializeroptions::SetIncErrors)
      .property("Unique", &tSerializeroptions::Unique, &tSerializeroptions::SetUnique)
      .readonly("ExFields", &tSerializeroptions::ExFields)
      .property("LevelPublic", &tSerializeroptions::LevelPublic,
                &tSerializeroptions::SetLevelPublic)
      .readonly("Log", &tSerializeroptions::Log)
      .property("JS", &tSerializeroptions::JS, &tSerializeroptions::SetJS)
      .property("aObject", &tSerializeroptions::aObject, &tSerializeroptions::SetaObject);
}
RTL_REGISTER(TJsonSerializer, "libSerializer") {}

// --- options -----------------------------------------------------------------

namespace {
// Lists are built with dupIgnore, so adding a name that is already present keeps a single entry.
std::unique_ptr<rtl::TStringList> NameList(std::initializer_list<const char*> names) {
  auto l = std::make_unique<rtl::TStringList>(rtl::dupIgnore, true, false);
  for (const char* n : names) l->Add(n);
  return l;
}
}  // namespace

// Default exclusions: two property names, four class names and the record field names "m" and "v".
// Excluded record types start empty.
tSerializeroptions::tSerializeroptions()
    : fExProps(NameList({"beginscenescount", "canvas"})),
      fExRecs(NameList({})),
      fExClasses(NameList({"tapplication", "tobservers", "tcanvas", "tcanvasd2d"})),
      fExFields(NameList({"m", "v"})),
      flog(std::make_unique<rtl::TStringList>()) {}

// Excludes every flat property name of aObject, after which IncP can re-admit single names. Does
// nothing when no object is set or no lister exists yet.
void tSerializeroptions::ExAll() {
  if (!faObject || !aRTTI) return;
  if (auto names = aRTTI->GetProps(faObject))
    for (int i = 0; i < names->Count(); ++i) fExProps->Add(names->Strings(i));
}

// Adds the dotted paths as well as the top-level names. GetPropsR always returns a list, so no
// null check is needed.
void tSerializeroptions::ExAllR() {
  if (!faObject || !aRTTI) return;
  auto paths = aRTTI->GetPropsR(faObject);
  for (int i = 0; i < paths->Count(); ++i) fExProps->Add(paths->Strings(i));
}

// Removing a name that was never excluded is a no-op.
void tSerializeroptions::IncP(const std::string& apropname) {
  const int i = fExProps->IndexOf(apropname);
  if (i >= 0) fExProps->Delete(i);
}

// A name on the exclusion list fails. Any other name is logged and passes.
bool tSerializeroptions::isAlllowed(const std::string& apropname) {
  if (fExProps->IndexOf(apropname) >= 0) return false;
  wisp().Send(" allowed", apropname, kNormal);
  return true;
}

// --- walker --------------------------------------------------------------------

namespace {

// PlainList is the fallback for names starting "TList" that match no more specific prefix.
enum class TListKind { None, ObjectList, KeyedObjectList, StringList, TypedList, PlainList };

// Classifies by class-name prefix, not by inheritance. For example, "TObjectList<T>" gives
// ObjectList, "TKListObject..." gives KeyedObjectList, "TKListFoo" gives TypedList and
// "TList<int>" gives PlainList.
TListKind ListKind(rtl::TClass c) {
  if (!c) return TListKind::None;
  const std::string& n = c->Name();
  if (!rtl::StartsStr("TObjectList", n) && !rtl::StartsStr("TList", n) &&
      !rtl::StartsStr("TKList", n))
    return TListKind::None;
  // The order of these checks matters: TKListObject and TKListString must be tested before the
  // general TKList prefix.
  if (rtl::StartsStr("TObjectList", n)) return TListKind::ObjectList;
  if (rtl::StartsStr("TKListObject", n)) return TListKind::KeyedObjectList;
  if (rtl::StartsStr("TKListString", n)) return TListKind::StringList;
  if (rtl::StartsStr("TKList", n)) return TListKind::TypedList;
  return TListKind::PlainList;
}

// Records named "TKArray..." are wrappers whose fArray field carries the data. They are written
// and read as a bare JSON array.
bool IsArrayWrapper(const rtl::TTypeInfo* t) {
  return t && (t->Kind == rtl::tkRecord || t->Kind == rtl::tkMRecord) &&
         rtl::StartsStr("TKArray", t->Name);
}
// The match ignores case; -1 means the field is absent.
int FieldIndex(const rtl::TTypeInfo* t, std::string_view name) {
  for (size_t i = 0; i < t->RecordFields.size(); ++i)
    if (rtl::SameText(t->RecordFields[i].name, name)) return static_cast<int>(i);
  return -1;
}

// A GUID is recognised by identity of its type info, not by name.
bool IsGuid(const rtl::TTypeInfo* t) { return t == rtl::TypeInfo<rtl::TGUID>(); }

// The member name a property is written and read under.
std::string MemberName(const rtl::TRttiProperty& p) {
  if (auto* a = p.GetAttribute<rtl::TJsonNameAttribute>()) return a->Name;
  return p.Name();
}

std::string Lower(const std::string& s) { return rtl::AsciiLowerCase(s); }

TJSONValuePtr Number(const std::string& text) { return rtl::TJSONNumber::FromText(text); }

// NaN and infinities become null, because JSON has no literal for them.
TJSONValuePtr FloatNumber(double d, bool single) {
  if (!std::isfinite(d)) return std::make_unique<rtl::TJSONNull>();
  char buf[32];
  // to_chars gives the shortest round-trip text. Narrowing a single to float first makes 0.1f
  // print "0.1" instead of "0.10000000149011612".
  auto r = single ? std::to_chars(buf, buf + sizeof buf, static_cast<float>(d))
                  : std::to_chars(buf, buf + sizeof buf, d);
  return Number(std::string(buf, r.ptr));
}

[[noreturn]] void Unsupported(const rtl::TTypeInfo* t) {
  throw ESerializeError("Not supported data type \"" + (t ? t->Name : std::string("?")) + "\"");
}

}  // namespace

TJsonRttiWalker::TJsonRttiWalker(TSerialLevel level, bool useEnumNames)
    : fSerializeLevel(level), fUseEnumNames(useEnumNames) {}

// Info and Error write only when options are set and the matching log flag is on. Output goes to
// the options' d.
void TJsonRttiWalker::Info(const std::string& s) {
  if (fO && fO->LogInfo()) fO->d(s);
}
void TJsonRttiWalker::Error(const std::string& name, const std::string& detail) {
  if (fO && fO->LogErrors()) fO->d("***ERROR*** " + name + ":  " + detail);
}

// The level, name and kIsAllowed tests, shared by writing and reading.
bool TJsonRttiWalker::Passes(const rtl::TObject* obj, const rtl::TRttiProperty& p,
                             const std::string& path) {
  const std::string& name = p.Name();
  if (Tracing()) {
    Info("**** Checking: " + name);
    Info("**** CurTail: " + path + "." + name);
  }
  // At slPublished only published properties pass, except one named "List", so list contents still
  // reach the walker. Other levels require public visibility or higher.
  if (fSerializeLevel == slPublished) {
    if (!p.IsPublished() && name != "List") return false;
  } else if (p.Visibility() < rtl::mvPublic) {
    return false;
  }
  const std::string lc = Lower(name);
  if (lc == "refcount") return false;
  // Capacity, Count and OwnsObjects are dropped only on list classes, whose contents are written
  // as the array itself.
  if ((lc == "capacity" || lc == "count" || lc == "ownsobjects") &&
      ListKind(obj->ClassType()) != TListKind::None)
    return false;
  // kIsAllowed
  try {
    // fO is never null here: the serializer sets it in its constructor, and SetO falls back to its
    // own options.
    if (p.Kind() == rtl::tkMethod || p.Kind() == rtl::tkInterface) return false;
    if (!fO->isAlllowed(name)) return false;
    // A class property is read now so that an instance whose runtime class name is on ExClasses is
    // dropped. A nil value passes.
    if (p.Kind() == rtl::tkClass && p.IsReadable()) {
      rtl::TObject* value = p.GetValue(obj).AsObject();
      if (value && fO->ExClasses()->IndexOf(value->ClassName()) >= 0) return false;
    }
    return true;
  } catch (const std::exception& e) {
    Error("kIsAllowed ERROR " + name, e.what());
    return false;
  }
}

// A nil object returns null, and callers skip null values, so a nil property is omitted rather
// than written as null.
TJSONValuePtr TJsonRttiWalker::SerializeObject(rtl::TObject* obj, const std::string& path) {
  if (!obj) return nullptr;
  // try_emplace keeps the first path at which each object was reached.
  OT.try_emplace(obj, path);
  // With Unique on, an object met a second time in one run returns null and is therefore omitted.
  // ObjectToJson clears this record before each call.
  if (fO->Unique()) {
    if (ObjDone.count(obj)) {
      Info(std::string(40, 'A'));
      return nullptr;
    }
    ObjDone[obj] = true;
  }
  // List classes are written as JSON arrays, not objects.
  if (ListKind(obj->ClassType()) != TListKind::None) return SerializeList(obj, path);

  if (Tracing()) Info("***** Object **** " + obj->ClassName());
  auto json = std::make_unique<rtl::TJSONObject>();
  // RootFirst puts base-class properties before those of derived classes in the output.
  for (const rtl::TRttiProperty& p :
       obj->ClassType()->GetProperties(rtl::TMemberOrder::RootFirst)) {
    if (!p.IsReadable() || p.GetAttribute<rtl::TNoSerializeAttribute>()) continue;
    if (!Passes(obj, p, path)) continue;
    const std::string member = MemberName(p);
    const std::string here = path + "." + member;
    co = here;
    if (Tracing()) Info("Writing: " + member);
    TValue v = p.GetValue(obj);
    TJSONValuePtr value;
    if (v.Kind() == rtl::tkClass) {
      value = SerializeObject(v.AsObject(), here);
    } else if (IsArrayWrapper(v.TypeInfo())) {
      const int f = FieldIndex(v.TypeInfo(), "fArray");
      if (f < 0) Unsupported(v.TypeInfo());
      value = SerializeDynArray(v.GetRecordField(static_cast<size_t>(f)), here);
    } else if (v.Kind() == rtl::tkRecord || v.Kind() == rtl::tkMRecord) {
      try {
        value = SerializeRecord(v, here);
      } catch (const std::exception& e) {
        throw ESerializeError("Serialize Error -> Record property \"" + member + "\" (" + e.what() +
                              ")");
      }
    } else {
      value = SerializeValue(v, here);
    }
    // Null results, such as nil objects or repeats under Unique, leave the member out entirely.
    if (!value) continue;
    // The comment goes in as a sibling pair ahead of the value: member "Width" yields
    // "#Comment#->Width" and then "Width".
    if (auto* c = p.GetAttribute<rtl::TJsonCommentAttribute>())
      json->AddPair("#Comment#->" + member, c->Comment);
    json->AddPair(member, std::move(value));
  }
  return json;
}

TJSONValuePtr TJsonRttiWalker::SerializeList(rtl::TObject* list, const std::string& path) {
  // A class that does not implement IGenericList is written as an empty array.
  auto* gl = dynamic_cast<rtl::IGenericList*>(list);
  auto array = std::make_unique<rtl::TJSONArray>();
  if (!gl) return array;
  const int n = gl->GetCount();
  for (int i = 0; i < n; ++i) {
    try {
      // Items that serialize to null are dropped, so array positions can differ from list indexes.
      // Item paths look like "root.Items.Item3".
      if (TJSONValuePtr item =
              SerializeValue(gl->GetItemValue(i), path + ".Item" + std::to_string(i)))
        array->Add(std::move(item));
    } catch (const ESerializeError& e) {
      throw ESerializeError("Serialize Error -> Array[" + std::to_string(i) + "] (" + e.what() +
                            ")");
    }
  }
  return array;
}

// Elements get paths such as "root.Data[2]". A failure while reading the length is rewrapped as a
// serialize error.
TJSONValuePtr TJsonRttiWalker::SerializeDynArray(const TValue& v, const std::string& path) {
  auto array = std::make_unique<rtl::TJSONArray>();
  size_t n = 0;
  try {
    n = v.GetArrayLength();
  } catch (const std::exception& e) {
    throw ESerializeError(std::string("Serialize Error -> Array (") + e.what() + ")");
  }
  for (size_t i = 0; i < n; ++i) {
    try {
      if (TJSONValuePtr item =
              SerializeValue(v.GetArrayElement(i), path + "[" + std::to_string(i) + "]"))
        array->Add(std::move(item));
    } catch (const std::exception& e) {
      throw ESerializeError("Serialize Error -> Array[" + std::to_string(i) + "] (" + e.what() +
                            ")");
    }
  }
  return array;
}

TJSONValuePtr TJsonRttiWalker::SerializeRecord(const TValue& v, const std::string& path) {
  const rtl::TTypeInfo* t = v.TypeInfo();
  if (IsGuid(t)) {
    // Missing GUID data is written as the text of an empty GUID.
    const auto* g = rtl::RecordData<rtl::TGUID>(v);
    return std::make_unique<rtl::TJSONString>(g ? g->ToString() : rtl::TGUID().ToString());
  }
  // An excluded record type is written as JSON null, not omitted.
  if (fO->ExRecs()->IndexOf(t->Name) >= 0) {
    Info("ExcludedRecord " + t->Name);
    return std::make_unique<rtl::TJSONNull>();
  }
  Info("Record " + t->Name);
  auto json = std::make_unique<rtl::TJSONObject>();
  for (size_t i = 0; i < t->RecordFields.size(); ++i) {
    const std::string& name = t->RecordFields[i].name;
    // Field exclusions apply by name to every record type. With the defaults, any field named "m"
    // or "v" is skipped.
    if (fO->ExFields()->IndexOf(name) >= 0) {
      Info("ExcludedRecordField " + name);
      continue;
    }
    if (Tracing()) Info("record field " + name);
    try {
      if (TJSONValuePtr value = SerializeValue(v.GetRecordField(i), path + "." + name))
        json->AddPair(name, std::move(value));
    } catch (const std::exception& e) {
      // A failing field does not abort the record: it is logged, and with IncErrors it is written
      // as the string "Serial Error".
      Error("record field " + name, e.what());
      wisp().error("record field " + name, std::string(e.what()), kError);
      if (fO->IncErrors()) json->AddPair(name, "Serial Error");
    }
  }
  return json;
}

// The walker logs under the TJsonSerializer class logger.
tLogTest& TJsonRttiWalker::wisp() const { return ClassLogger<TJsonSerializer>(); }

TJSONValuePtr TJsonRttiWalker::SerializeValue(const TValue& v, const std::string& path) {
  const rtl::TTypeInfo* t = v.TypeInfo();
  // A value without type info yields null, so it is omitted.
  if (!t) return nullptr;
  switch (t->Kind) {
    case rtl::tkInteger:
    case rtl::tkInt64:
      // Unsigned 64-bit values are printed unsigned: the ordinal -1 in a UInt64 is written as
      // 18446744073709551615.
      if (t->OrdType == rtl::otUQWord)
        return Number(rtl::UIntToStr(static_cast<uint64_t>(v.AsOrdinal())));
      return Number(rtl::IntToStr(v.AsOrdinal()));
    case rtl::tkChar:
    case rtl::tkWChar:
    case rtl::tkString:
    case rtl::tkLString:
    case rtl::tkWString:
    case rtl::tkUString:
      return std::make_unique<rtl::TJSONString>(v.ToString());
    case rtl::tkEnumeration:
      // Boolean enums become true or false. Other enums become their name or their ordinal,
      // depending on fUseEnumNames.
      if (t->IsBoolean()) return std::make_unique<rtl::TJSONBool>(v.AsOrdinal() != 0);
      if (fUseEnumNames) return std::make_unique<rtl::TJSONString>(t->GetEnumName(v.AsOrdinal()));
      return Number(rtl::IntToStr(v.AsOrdinal()));
    case rtl::tkFloat: {
      const double d = v.AsExtended();
      // Date types are recognised by type name. A zero TDateTime or TDate means unset and is
      // written as null. TDate uses the locale format through DateToStr.
      if (t->Name == "TDateTime") {
        if (d == 0) return std::make_unique<rtl::TJSONNull>();
        return std::make_unique<rtl::TJSONString>(rtl::DateToISO8601(rtl::TDateTime(d)));
      }
      if (t->Name == "TDate") {
        if (d == 0) return std::make_unique<rtl::TJSONNull>();
        return std::make_unique<rtl::TJSONString>(rtl::DateToStr(rtl::TDateTime(d)));
      }
      // TTime has no zero test, so midnight is written as a time string.
      if (t->Name == "TTime")
        return std::make_unique<rtl::TJSONString>(rtl::TimeToStr(rtl::TDateTime(d)));
      return FloatNumber(d, t->FloatType == rtl::ftSingle);
    }
    case rtl::tkSet:
      return std::make_unique<rtl::TJSONString>(
          rtl::SetToString(t, static_cast<uint64_t>(v.AsOrdinal())));
    case rtl::tkClass:
      return SerializeObject(v.AsObject(), path);
    case rtl::tkRecord:
    case rtl::tkMRecord:
      if (IsArrayWrapper(t)) {
        const int f = FieldIndex(t, "fArray");
        if (f >= 0) return SerializeDynArray(v.GetRecordField(static_cast<size_t>(f)), path);
      }
      try {
        return SerializeRecord(v, path);
      } catch (const std::exception& e) {
        throw ESerializeError(std::string("Serialize Error -> Record (") + e.what() + ")");
      }
    case rtl::tkDynArray:
      return SerializeDynArray(v, path);
    case rtl::tkVariant: {
      const auto var = v.AsType<rtl::Variant>();
      // varTypeMask strips the flag bits, so only the base type chooses the branch. Empty variants
      // become "" and unknown base types become null.
      switch (var.VarType() & rtl::varTypeMask) {
        case rtl::varEmpty:
        case rtl::varString:
        case rtl::varOleStr:
        case rtl::varUString:
          return std::make_unique<rtl::TJSONString>(
              var.VarType() == rtl::varEmpty ? std::string() : var.AsString());
        case rtl::varSmallint:
        case rtl::varInteger:
        case rtl::varShortInt:
        case rtl::varByte:
        case rtl::varWord:
        case rtl::varLongWord:
        case rtl::varInt64:
          return Number(rtl::IntToStr(var.AsInt64()));
        case rtl::varUInt64:
          return Number(rtl::UIntToStr(var.AsUInt64()));
        case rtl::varSingle:
        case rtl::varDouble:
        case rtl::varCurrency:
          return FloatNumber(var.AsDouble(), false);
        default:
          return std::make_unique<rtl::TJSONNull>();
      }
    }
    default:
      Unsupported(t);
  }
}

// --- reading -------------------------------------------------------------------

TValue TJsonRttiWalker::ReadScalar(const rtl::TTypeInfo* t, const std::string& text) {
  switch (t->Kind) {
    case rtl::tkInteger:
    case rtl::tkInt64: {
      // Values above INT64_MAX are accepted here, because from_chars parses the text as unsigned.
      // The whole text must be digits, so "-1" or "12a" is rejected.
      if (t->OrdType == rtl::otUQWord) {
        uint64_t u = 0;
        auto r = std::from_chars(text.data(), text.data() + text.size(), u);
        if (r.ec != std::errc() || r.ptr != text.data() + text.size())
          throw rtl::EConvertError("'" + text + "' is not a valid integer value");
        return TValue::FromOrdinal(t, static_cast<int64_t>(u));
      }
      return TValue::FromOrdinal(t, rtl::StrToInt64(text));
    }
    case rtl::tkEnumeration: {
      // Booleans accept only "true" or "false", in any case.
      if (t->IsBoolean()) {
        if (rtl::SameText(text, "true")) return TValue::FromOrdinal(t, 1);
        if (rtl::SameText(text, "false")) return TValue::FromOrdinal(t, 0);
        throw rtl::EConvertError("'" + text + "' is not a valid boolean value");
      }
      int64_t ord = 0;
      // Enums accept either an ordinal in range or a name. With three names, "2" is accepted and
      // "3" throws. This reads back what the writer emits when enum names are off.
      if (rtl::TryStrToInt64(text, ord)) {
        if (ord < 0 || ord >= static_cast<int64_t>(t->EnumNames.size()))
          throw rtl::EConvertError("'" + text + "' is out of the range of " + t->Name);
        return TValue::FromOrdinal(t, ord);
      }
      const int e = t->GetEnumValue(text);
      if (e < 0) throw rtl::EConvertError("'" + text + "' is not a value of " + t->Name);
      return TValue::FromOrdinal(t, e);
    }
    case rtl::tkFloat: {
      // The text "null" maps to 0, the reverse of writing a zero date as null.
      if (t->Name == "TDateTime")
        return TValue::FromFloat(
            t, text == "null" ? 0.0 : static_cast<double>(rtl::ISO8601ToDate(text)));
      if (t->Name == "TDate")
        return TValue::FromFloat(t,
                                 text == "null" ? 0.0 : static_cast<double>(rtl::StrToDate(text)));
      if (t->Name == "TTime")
        return TValue::FromFloat(t,
                                 text == "null" ? 0.0 : static_cast<double>(rtl::StrToTime(text)));
      // JSON always uses '.', so it is swapped for the locale separator before StrToFloat: "1.5"
      // becomes "1,5" under a comma locale.
      std::string local = text;
      for (char& c : local)
        if (c == '.') c = rtl::FormatSettings().DecimalSeparator;
      return TValue::FromFloat(t, rtl::StrToFloat(local));
    }
    case rtl::tkSet:
      return TValue::FromOrdinal(t, static_cast<int64_t>(rtl::StringToSet(t, text)));
    case rtl::tkChar:
    case rtl::tkWChar: {
      size_t i = 0;
      // Only the first UTF-8 code point is kept; empty text gives 0.
      const char32_t cp = text.empty() ? 0 : rtl::DecodeUtf8(text, i);
      return TValue::FromOrdinal(t, static_cast<int64_t>(cp));
    }
    case rtl::tkString:
    case rtl::tkLString:
    case rtl::tkWString:
    case rtl::tkUString:
      return TValue::FromString(text);
    case rtl::tkVariant:
      return TValue::From(rtl::Variant(text));
    default:
      Unsupported(t);
  }
}

TValue TJsonRttiWalker::ReadValue(const rtl::TTypeInfo* t, const TJSONValue* json,
                                  const TValue& current) {
  switch (t->Kind) {
    case rtl::tkClass: {
      // JSON null yields a nil object. An existing object is filled in place and returned as is.
      if (json->IsNull()) return TValue::FromObject(nullptr);
      rtl::TObject* obj = current.IsEmpty() ? nullptr : current.AsObject();
      if (obj) {
        DeserializeObject(obj, json);
        return current;
      }
      rtl::TClass cls = t->ClassType;
      if (!cls || !cls->CanCreate())
        throw EDeserializeError("Class " + (cls ? cls->Name() : t->Name) + " cannot be created");
      // The new instance is destroyed if filling it throws. On success, ownership passes to the
      // returned value.
      std::unique_ptr<rtl::TObject> made(cls->CreateInstance());
      try {
        DeserializeObject(made.get(), json);
      } catch (const std::exception& e) {
        throw EDeserializeError("Deserialize error class \"" + cls->Name() + "\" : " + e.what());
      }
      TValue r = TValue::FromObject(made.release());
      return r;
    }
    case rtl::tkRecord:
    case rtl::tkMRecord: {
      if (IsGuid(t)) return TValue::From(rtl::TGUID::FromString(json->Value()));
      // The record starts from the current value when its type matches, so fields absent from the
      // JSON keep their values. Otherwise it starts from the type's default.
      TValue rec =
          (current.TypeInfo() == t) ? current : (t->MakeDefault ? t->MakeDefault() : TValue());
      // The wrapper's JSON is read straight into fArray, matching the bare array the writer emits.
      if (IsArrayWrapper(t)) {
        const int f = FieldIndex(t, "fArray");
        if (f < 0) Unsupported(t);
        rec.SetRecordField(static_cast<size_t>(f),
                           ReadValue(t->RecordFields[static_cast<size_t>(f)].type, json,
                                     rec.GetRecordField(static_cast<size_t>(f))));
        return rec;
      }
      // An excluded record type, or JSON that is not an object, leaves the record unchanged.
      if (fO->ExRecs()->IndexOf(t->Name) >= 0) return rec;
      auto* o = dynamic_cast<const rtl::TJSONObject*>(json);
      if (!o) return rec;
      for (size_t i = 0; i < t->RecordFields.size(); ++i) {
        const rtl::TRecordField& f = t->RecordFields[i];
        // Fields are matched without regard to case. Fields missing from the JSON are untouched.
        if (rtl::TJSONPair* m = o->FindPairIgnoreCase(f.name))
          rec.SetRecordField(i, ReadValue(f.type, m->JsonValue(), rec.GetRecordField(i)));
      }
      return rec;
    }
    case rtl::tkDynArray: {
      auto* a = dynamic_cast<const rtl::TJSONArray*>(json);
      // Arrays are replaced, not merged. Non-array JSON yields the type's empty default.
      TValue arr = t->MakeDefault();
      if (!a) return arr;
      t->ArrayResize(arr, static_cast<size_t>(a->Count()));
      for (int i = 0; i < a->Count(); ++i)
        t->ArraySet(arr, static_cast<size_t>(i), ReadValue(t->ElementType, a->Items(i), TValue()));
      return arr;
    }
    default:
      return ReadScalar(t, json->Value());
  }
}

void TJsonRttiWalker::ReadList(rtl::TObject* list, const TJSONValue* json,
                               const std::string& name) {
  // JSON that is not an array is an error for every list kind.
  auto* a = dynamic_cast<const rtl::TJSONArray*>(json);
  if (!a) throw EDeserializeError("Not valid value for \"" + name + "\" List");
  // Each element goes into a string list as its scalar value, or as its JSON text when it is an
  // object or an array.
  if (auto* ks = dynamic_cast<TKListString*>(list)) {
    ks->Clear();
    for (int i = 0; i < a->Count(); ++i) {
      const TJSONValue* e = a->Items(i);
      ks->Add(e->IsScalar() ? e->Value() : e->ToJSON());
    }
    return;
  }
  auto* gl = dynamic_cast<rtl::IGenericList*>(list);
  if (!gl) throw EDeserializeError("Not valid value for \"" + name + "\" List");
  // Other lists are cleared and refilled through IGenericList with freshly read items.
  gl->ClearItems();
  for (int i = 0; i < a->Count(); ++i) {
    TValue item = ReadValue(gl->ItemType(), a->Items(i), TValue());
    try {
      gl->AddValue(item);
    } catch (...) {
      if (item.Kind() == rtl::tkClass) delete item.AsObject();
      throw;
    }
  }
}

void TJsonRttiWalker::DeserializeObject(rtl::TObject* obj, const TJSONValue* json) {
  // Null, missing or empty-object JSON leaves obj untouched.
  if (!json || json->IsNull()) return;
  const auto* o = dynamic_cast<const rtl::TJSONObject*>(json);
  if (o && o->Count() == 0) return;
  const std::string cls = obj->ClassName();
  try {
    // A list object accepts a bare array or an object with a "List" member, as in ["a"] or
    // {"List":["a"]}.
    if (ListKind(obj->ClassType()) != TListKind::None) {
      if (json->IsArray()) return ReadList(obj, json, "List");
      if (o)
        if (const TJSONValue* list = o->GetValue("List")) ReadList(obj, list, "List");
      return;
    }
    // Any class other than a list needs a JSON object.
    if (!o) throw EDeserializeError("a JSON object is expected");
    if (Tracing()) Info("***** Object **** " + cls);
    for (const rtl::TRttiProperty& p : obj->ClassType()->GetProperties()) {
      if (!Passes(obj, p, cls)) continue;
      // Read-only properties are skipped, except "List", which is filled through its getter.
      if (!p.IsWritable() && p.Name() != "List") continue;
      const std::string member = MemberName(p);
      const rtl::TTypeInfo* t = p.PropertyType();
      const bool isClass = p.Kind() == rtl::tkClass;
      // The current value is fetched so that records merge and class objects are filled in place.
      TValue current = p.IsReadable() ? p.GetValue(obj) : TValue();
      rtl::TObject* currentObj = isClass && !current.IsEmpty() ? current.AsObject() : nullptr;
      // List detection uses the runtime class of the current object, or the declared type when the
      // property is nil.
      const bool isList = isClass && ListKind(currentObj ? currentObj->ClassType()
                                                         : t->ClassType) != TListKind::None;

      // Lists are found under their exact name; everything else without regard to case.
      const rtl::TJSONPair* m = isList ? o->GetPairByName(member) : o->FindPairIgnoreCase(member);
      if (!m) continue;
      const TJSONValue* value = m->JsonValue();

      if (isList) {
        if (!value->IsArray())
          throw EDeserializeError("Not valid value for \"" + member + "\" List");
        // A missing list is created only when the property is writable and the class can be
        // created; otherwise it is skipped without error.
        if (!currentObj) {
          rtl::TClass lc = t->ClassType;
          if (!lc || !lc->CanCreate() || !p.IsWritable()) continue;
          std::unique_ptr<rtl::TObject> made(lc->CreateInstance());
          ReadList(made.get(), value, member);
          p.SetValue(obj, TValue::FromObject(made.release()));
        } else {
          ReadList(currentObj, value, member);
        }
        continue;
      }
      if (isClass) {
        // JSON null leaves a class property as it is; it does not set it to nil.
        if (value->IsNull()) continue;
        if (currentObj) {
          try {
            DeserializeObject(currentObj, value);
          } catch (const std::exception& e) {
            throw EDeserializeError("Deserialize error class \"" + currentObj->ClassName() +
                                    "\" : " + e.what());
          }
        } else if (p.IsWritable()) {
          // The new object is deleted if the setter throws.
          TValue made = ReadValue(t, value, TValue());
          try {
            p.SetValue(obj, made);
          } catch (...) {
            delete made.AsObject();
            throw;
          }
        }
        continue;
      }
      try {
        TValue v = ReadValue(t, value, current);
        if (p.IsWritable()) p.SetValue(obj, v);
      } catch (const EDeserializeError&) {
        throw;
      } catch (const std::exception& e) {
        throw EDeserializeError("Deserialize error type \"" + cls + "." +
                                (t ? t->Name : std::string("?")) + "\" : " + e.what());
      }
    }
  } catch (const std::exception& e) {
    // Every failure is logged and rewrapped with the object's class, so nested errors gain one
    // prefix per level.
    Error("Deserialize " + cls, e.what());
    throw EDeserializeError("Deserialize error for object \"" + cls + "\" : " + e.what());
  }
}

// --- serializer ----------------------------------------------------------------

TJsonSerializer::TJsonSerializer(TSerialLevel aSerializeLevel, bool aUseEnumNames)
    : fRTTIJson(std::make_unique<TJsonRttiWalker>(aSerializeLevel, aUseEnumNames)),
      fOwnOptions(std::make_unique<tSerializeroptions>()) {
  // The walker starts on the serializer's own options.
  fRTTIJson->fO = fOwnOptions.get();
}

TJsonSerializer::~TJsonSerializer() = default;

// A null argument restores the serializer's own options. Options passed in are not owned.
void TJsonSerializer::SetO(tSerializeroptions* options) {
  fRTTIJson->fO = options ? options : fOwnOptions.get();
}

// The path starts at "root". A null result becomes JSON null, so callers always get a value.
TJSONValuePtr TJsonSerializer::Build(rtl::TObject* aObject) {
  TJSONValuePtr v = fRTTIJson->SerializeObject(aObject, "root");
  if (!v) v = std::make_unique<rtl::TJSONNull>();
  return v;
}

std::string TJsonSerializer::ObjectToJson(rtl::TObject* aObject, bool aIndent) {
  // Clearing ObjDone makes Unique tracking per call. The compact text is stored in the options' JS
  // whatever aIndent is, and indentation uses 4 spaces.
  fRTTIJson->ObjDone.clear();
  TJSONValuePtr v = Build(aObject);
  std::string text = v->ToJSON(true);
  GetO()->SetJS(text);
  return aIndent ? v->Format(4, true) : text;
}

// Unlike ObjectToJson, this neither clears ObjDone nor stores the text in the options.
std::string TJsonSerializer::ObjectToJsonString(rtl::TObject* aObject, bool aIndent) {
  TJSONValuePtr v = Build(aObject);
  return aIndent ? v->Format(4, false) : v->ToJSON(false);
}

// Fills the given object in place and returns the same pointer. A null object or unparsable text
// throws.
rtl::TObject* TJsonSerializer::JsonToObject(rtl::TObject* aObject, const std::string& aJson) {
  if (!aObject) throw EDeserializeError("Object param cannot be null!");
  TJSONValuePtr json = TJSONValue::ParseJSONValue(aJson);
  if (!json) throw EDeserializeError("Not a valid Json");
  fRTTIJson->DeserializeObject(aObject, json.get());
  return aObject;
}

}  // namespace k
