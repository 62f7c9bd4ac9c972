/*
 * Turns published properties into inspector rows and typed edits. EditorKindFor picks an editor
 * from the property's type, and PropertyValueText renders a value as shown text. TPkPropertyEditor
 * holds one edit as text, an item index or a check; Value converts it, and Commit writes it
 * through the setter and reads it back. TPkInspectorModel flattens an object into rows, descending
 * into nested persistent objects it is not already inside, and Resolve walks a dotted path to the
 * instance and property to edit.
 */
#include "pack/propertyeditors.h"

#include <algorithm>
#include <cstdio>

#include "rtl/format.h"
#include "rtl/sysutils.h"
#include "ui/formreader.h"

namespace pack {

using rtl::TObject;
using rtl::TRttiProperty;
using rtl::TTypeInfo;
using rtl::TValue;

namespace {

bool IsAlphaColor(const TTypeInfo* t) {
  // Colours differ from other integers only by the type name, so an integer type of another name
  // gets the plain integer editor.
  return t && t->Kind == rtl::tkInteger && t->Name == "TAlphaColor";
}

// Nested objects that the inspector opens below their property: persistent
// objects that are not components (a component is a reference, shown by name).
bool IsNested(const TObject* obj) {
  return obj && obj->Is<rtl::TPersistent>() && !obj->Is<rtl::TComponent>();
}

const rtl::TFormatSettings& Invariant() {
  static const rtl::TFormatSettings fs = [] {
    // The user's settings with '.' as the decimal separator, used as the second try when a float
    // does not parse.
    rtl::TFormatSettings f = rtl::FormatSettings();
    f.DecimalSeparator = '.';
    f.ThousandSeparator = ',';
    return f;
  }();
  return fs;
}

// Strips only spaces and tabs; any other whitespace is left for the parser to refuse.
std::string Trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return std::string(s);
}

}  // namespace

std::string ColorToText(rtl::TAlphaColor c) {
  char buf[16];
  // All eight hex digits, upper-case, alpha first: 0xFFFFFFFF becomes #FFFFFFFF.
  std::snprintf(buf, sizeof buf, "#%08X", static_cast<uint32_t>(c));
  return buf;
}

std::string PropertyValueText(const TObject* Instance, const TRttiProperty& Prop) {
  if (!Prop.IsReadable()) return std::string();
  TValue v;
  try {
    v = Prop.GetValue(Instance);
  } catch (const std::exception& e) {
    // A getter that throws shows its message in parentheses, so one failing property does not stop
    // the rows from being built.
    return std::string("(") + e.what() + ")";
  }
  const TTypeInfo* t = Prop.PropertyType();
  // Tested before the kind switch so a colour shows as #AARRGGBB text, not as a decimal integer.
  if (IsAlphaColor(t)) return ColorToText(static_cast<uint32_t>(v.AsOrdinal()));
  switch (v.Kind()) {
    case rtl::tkClass: {
      TObject* o = v.AsObject();
      if (!o) return std::string();
      // A named component shows its name; an unnamed component or another object shows its class
      // name in parentheses.
      if (auto* c = rtl::As<rtl::TComponent>(o); c && !c->Name().empty()) return c->Name();
      return "(" + o->ClassName() + ")";
    }
    case rtl::tkFloat:
      if (t && t->FloatType == rtl::ftSingle)
        return rtl::FloatToStr(static_cast<double>(v.AsType<float>()));
      return rtl::FloatToStr(v.AsExtended());
    default:
      return v.ToString();
  }
}

TPkEditorKind EditorKindFor(const TRttiProperty& Prop) {
  // Both accessors are needed: the editor starts from the current value and commits through the
  // setter.
  if (!Prop.IsWritable() || !Prop.IsReadable()) return TPkEditorKind::None;
  const TTypeInfo* t = Prop.PropertyType();
  if (!t) return TPkEditorKind::None;
  if (IsAlphaColor(t)) return TPkEditorKind::Color;
  switch (t->Kind) {
    case rtl::tkInteger:
    case rtl::tkInt64:
      return TPkEditorKind::Integer;
    case rtl::tkFloat:
      return TPkEditorKind::Float;
    case rtl::tkEnumeration:
      // Booleans are enumerations too, so they are split out to get a check instead of a
      // drop-down.
      return t->IsBoolean() ? TPkEditorKind::Boolean : TPkEditorKind::Enumeration;
    case rtl::tkSet:
      return TPkEditorKind::Set;
    case rtl::tkString:
    case rtl::tkLString:
    case rtl::tkWString:
    case rtl::tkUString:
    case rtl::tkChar:
    case rtl::tkWChar:
      return TPkEditorKind::Text;
    default:
      return TPkEditorKind::None;
  }
}

// --- TPkPropertyEditor -------------------------------------------------------

TPkPropertyEditor::TPkPropertyEditor(TObject* Instance, TRttiProperty Prop, std::string Path)
    : fInstance(Instance), fProp(Prop), fPath(std::move(Path)), fKind(EditorKindFor(Prop)) {
  // A read-only property keeps empty text and no items; Value throws for it.
  if (fKind == TPkEditorKind::None) return;
  fText = PropertyValueText(Instance, Prop);
  if (fKind == TPkEditorKind::Enumeration || fKind == TPkEditorKind::Boolean) {
    const TTypeInfo* t = Prop.PropertyType();
    fItems = t->EnumNames;
    int64_t ord = Prop.GetValue(Instance).AsOrdinal();
    // The ordinal indexes EnumNames directly; an ordinal outside the names leaves nothing picked.
    // For a Boolean any non-zero ordinal counts as checked.
    fItemIndex = ord >= 0 && ord < static_cast<int64_t>(fItems.size()) ? static_cast<int>(ord) : -1;
    fChecked = ord != 0;
  }
  if (fKind == TPkEditorKind::Set) {
    const TTypeInfo* el = Prop.PropertyType()->ElementType;
    // With no element type the list stays empty, so every index is out of range.
    if (el) fItems = el->EnumNames;
  }
}

bool TPkPropertyEditor::ItemChecked(int Index) const {
  if (fKind != TPkEditorKind::Set || Index < 0 || Index >= static_cast<int>(fItems.size()))
    throw rtl::ERangeError(rtl::SRangeError);
  uint64_t bits = 0;
  try {
    // Checks are read from the text, not the property, so they follow unsaved edits; text that
    // names no set reads as nothing checked.
    bits = rtl::StringToSet(fProp.PropertyType(), Trimmed(fText));
  } catch (const rtl::EConvertError&) {
  }
  return (bits >> Index) & 1u;
}

void TPkPropertyEditor::SetItemChecked(int Index, bool Value) {
  if (fKind != TPkEditorKind::Set || Index < 0 || Index >= static_cast<int>(fItems.size()))
    throw rtl::ERangeError(rtl::SRangeError);
  const TTypeInfo* t = fProp.PropertyType();
  uint64_t bits = 0;
  try {
    bits = rtl::StringToSet(t, Trimmed(fText));
  } catch (const rtl::EConvertError&) {
    // Text typed by hand that names no set: the checks start from the value held.
    bits = static_cast<uint64_t>(fProp.GetValue(fInstance).AsOrdinal());
  }
  // Index 3 gives bit 0b1000; the text is then rewritten from the bits by SetToString.
  const uint64_t bit = uint64_t(1) << Index;
  bits = Value ? bits | bit : bits & ~bit;
  fText = rtl::SetToString(t, bits);
}

void TPkPropertyEditor::SetItemIndex(int Index) {
  // -1 clears the pick but keeps the old text, so Value then refuses the edit.
  if (Index < -1 || Index >= static_cast<int>(fItems.size()))
    throw rtl::ERangeError(rtl::SRangeError);
  fItemIndex = Index;
  if (Index >= 0) fText = fItems[static_cast<size_t>(Index)];
}

void TPkPropertyEditor::BadValue(std::string_view text, const char* what) const {
  const TTypeInfo* t = fProp.PropertyType();
  throw rtl::EConvertError(rtl::Format("'%s' is not a valid %s for %s (%s)", std::string(text),
                                       what, fPath, t ? t->Name : std::string("?")));
}

void TPkPropertyEditor::SetFromText(std::string_view Value) {
  switch (fKind) {
    case TPkEditorKind::Enumeration: {
      int idx = fProp.PropertyType()->GetEnumValue(Trimmed(Value));
      // A negative index means the name is unknown; it is refused here, before SetItemIndex
      // range-checks it.
      if (idx < 0) BadValue(Value, "value");
      SetItemIndex(idx);
      break;
    }
    case TPkEditorKind::Boolean: {
      bool b;
      if (!rtl::TryStrToBool(Trimmed(Value), b)) BadValue(Value, "Boolean");
      fChecked = b;
      // Text and index are normalised to match the check: True is index 1, False index 0.
      fItemIndex = b ? 1 : 0;
      fText = b ? "True" : "False";
      break;
    }
    default:
      // Entry kinds, Set and Color among them, keep the text as given; it is parsed only in Value,
      // so a bad entry fails at commit.
      fText = std::string(Value);
      break;
  }
}

TValue TPkPropertyEditor::Value() const {
  const TTypeInfo* t = fProp.PropertyType();
  switch (fKind) {
    case TPkEditorKind::None:
      throw rtl::EPropertyError(rtl::Format("Property %s is read-only", fPath));
    case TPkEditorKind::Text:
      // A character property takes exactly one UTF-8 character: the lead byte gives the length and
      // payload bits, continuation bytes are shifted in. "é" (C3 A9): length 2, 0x03<<6 | 0x29 =
      // 0xE9, within tkChar's 0xFF. Empty text gives character 0.
      if (t->Kind == rtl::tkChar || t->Kind == rtl::tkWChar) {
        if (fText.empty()) return TValue::FromOrdinal(t, 0);
        size_t len = 1;
        auto b0 = static_cast<unsigned char>(fText[0]);
        uint32_t cp = b0;
        if (b0 >= 0xC0) {
          len = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : 2;
          cp = b0 & (0x3F >> (len - 1));
          for (size_t i = 1; i < len && i < fText.size(); ++i) cp = cp << 6 | (fText[i] & 0x3F);
        }
        if (fText.size() != len || cp > (t->Kind == rtl::tkChar ? 0xFFu : 0xFFFFu))
          BadValue(fText, "character");
        return TValue::FromOrdinal(t, cp);
      }
      return TValue::FromString(fText);
    case TPkEditorKind::Integer: {
      std::string s = Trimmed(fText);
      int64_t lo, hi;
      // The ordinal type sets the accepted range, e.g. otUByte takes 0..255 so "256" is refused;
      // any other type falls back to the full signed 64-bit range.
      switch (t->OrdType) {
        case rtl::otSByte:
          lo = INT8_MIN, hi = INT8_MAX;
          break;
        case rtl::otUByte:
          lo = 0, hi = UINT8_MAX;
          break;
        case rtl::otSWord:
          lo = INT16_MIN, hi = INT16_MAX;
          break;
        case rtl::otUWord:
          lo = 0, hi = UINT16_MAX;
          break;
        case rtl::otSLong:
          lo = INT32_MIN, hi = INT32_MAX;
          break;
        case rtl::otULong:
          lo = 0, hi = UINT32_MAX;
          break;
        default:
          lo = INT64_MIN, hi = INT64_MAX;
          break;
      }
      // Parsed apart because values above INT64_MAX do not fit TryStrToInt64; they are stored bit
      // for bit in the signed ordinal.
      if (t->OrdType == rtl::otUQWord) {
        uint64_t u;
        if (!rtl::TryStrToUInt64(s, u)) BadValue(fText, "integer");
        return TValue::FromOrdinal(t, static_cast<int64_t>(u));
      }
      int64_t v;
      if (!rtl::TryStrToInt64(s, v) || v < lo || v > hi) BadValue(fText, "integer");
      return TValue::FromOrdinal(t, v);
    }
    case TPkEditorKind::Float: {
      std::string s = Trimmed(fText);
      double v;
      // The user's format is tried first, then the invariant one, so "1.5" is taken even where the
      // decimal separator is a comma.
      if (!rtl::TryStrToFloat(s, v) && !rtl::TryStrToFloat(s, v, Invariant()))
        BadValue(fText, "number");
      return TValue::FromFloat(t, v);
    }
    case TPkEditorKind::Color: {
      // The colour texts of form descriptions.
      try {
        return TValue::FromOrdinal(t,
                                   static_cast<uint32_t>(ui::StringToAlphaColor(Trimmed(fText))));
      } catch (const rtl::EConvertError&) {
        // The parser's message is replaced by one naming the text, the path and the type.
        BadValue(fText, "colour");
      }
    }
    case TPkEditorKind::Enumeration:
      // An enumeration's value comes from the picked index, not from the text.
      if (fItemIndex < 0) BadValue(fText, "value");
      return TValue::FromOrdinal(t, fItemIndex);
    case TPkEditorKind::Boolean:
      return TValue::FromOrdinal(t, fChecked ? 1 : 0);
    case TPkEditorKind::Set: {
      try {
        return TValue::FromOrdinal(t, static_cast<int64_t>(rtl::StringToSet(t, Trimmed(fText))));
      } catch (const rtl::EConvertError&) {
        BadValue(fText, "set");
      }
    }
  }
  // Reached only for a kind outside the cases above; BadValue throws, so nothing is returned.
  BadValue(fText, "value");
}

void TPkPropertyEditor::Commit() {
  // Value is computed before anything is written, so a conversion error leaves the property
  // unchanged; the text is then re-read, so " 12 " shows as "12".
  TValue v = Value();
  fProp.SetValue(fInstance, v);
  fText = PropertyValueText(fInstance, fProp);
}

// --- TPkInspectorModel -------------------------------------------------------

void TPkInspectorModel::SetObject(TObject* AObject) {
  // Folded paths are kept only while the same object is shown; another object starts with every
  // nested object expanded.
  if (AObject != fObject) fCollapsed.clear();
  fObject = AObject;
  Build();
}

void TPkInspectorModel::Build() {
  fRows.clear();
  if (!fObject) return;
  // The chain holds the objects on the current nesting path, so an object that refers back to one
  // of its holders is not expanded again.
  std::vector<const TObject*> chain{fObject};
  AddRows(fObject, std::string(), 0, chain);
}

void TPkInspectorModel::AddRows(TObject* obj, const std::string& prefix, int level,
                                std::vector<const TObject*>& chain) {
  // A property at level 8 is still listed but not expanded, even without a cycle.
  constexpr int kMaxLevel = 8;
  for (const TRttiProperty& p : obj->ClassType()->GetProperties(rtl::TMemberOrder::RootFirst)) {
    if (!p.IsPublished() || !p.IsReadable() || p.Kind() == rtl::tkMethod) continue;
    TPkInspectorRow row;
    row.Path = prefix + p.Name();
    row.Name = p.Name();
    row.Level = level;
    row.Instance = obj;
    row.Property = p;
    row.Editor = EditorKindFor(p);
    row.ValueText = PropertyValueText(obj, p);
    TObject* nested = nullptr;
    if (p.Kind() == rtl::tkClass) {
      try {
        // A getter that throws leaves the row unexpandable instead of stopping the build.
        nested = p.GetValue(obj).AsObject();
      } catch (const std::exception&) {
      }
      if (!IsNested(nested) || level >= kMaxLevel ||
          std::find(chain.begin(), chain.end(), nested) != chain.end())
        nested = nullptr;
      // A nested object is edited through its own rows.
      row.Editor = TPkEditorKind::None;
    }
    row.Expandable = nested != nullptr;
    row.Expanded = row.Expandable &&
                   std::find(fCollapsed.begin(), fCollapsed.end(), row.Path) == fCollapsed.end();
    // Copied before the move, as row may no longer hold them afterwards.
    std::string path = row.Path;
    bool expanded = row.Expanded;
    fRows.push_back(std::move(row));
    if (expanded) {
      chain.push_back(nested);
      // Child paths join with a dot, e.g. NormalFill.Color, the same form Resolve takes.
      AddRows(nested, path + ".", level + 1, chain);
      chain.pop_back();
    }
  }
}

int TPkInspectorModel::IndexOfPath(std::string_view Path) const {
  for (size_t i = 0; i < fRows.size(); ++i)
    if (rtl::SameText(fRows[i].Path, Path)) return static_cast<int>(i);
  return -1;
}

void TPkInspectorModel::SetExpanded(int Row, bool Value) {
  if (Row < 0 || Row >= static_cast<int>(fRows.size())) return;
  const TPkInspectorRow& r = fRows[static_cast<size_t>(Row)];
  // Rows that cannot expand, and calls that change nothing, return without a rebuild.
  if (!r.Expandable || r.Expanded == Value) return;
  std::string path = r.Path;
  auto it = std::find(fCollapsed.begin(), fCollapsed.end(), path);
  if (Value && it != fCollapsed.end()) fCollapsed.erase(it);
  if (!Value && it == fCollapsed.end()) fCollapsed.push_back(path);
  // A full rebuild re-reads every value; the indices of rows below this one shift by the folded or
  // unfolded rows.
  Build();
}

void TPkInspectorModel::Refresh() { Build(); }

void TPkInspectorModel::Resolve(std::string_view Path, TObject*& Instance, TRttiProperty& Prop,
                                std::string& CanonicalPath) const {
  if (!fObject) throw rtl::EPropertyError("The inspector shows no object");
  TObject* obj = fObject;
  CanonicalPath.clear();
  size_t start = 0;
  for (;;) {
    size_t dot = Path.find('.', start);
    std::string_view part =
        Path.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    // An empty part, from a leading, trailing or doubled dot, counts as an unknown property.
    TRttiProperty p = part.empty() ? TRttiProperty() : obj->ClassType()->FindProperty(part);
    // Unlike the rows, Resolve does not require a readable property, and it applies neither the
    // nesting limit nor the cycle check.
    if (!p || !p.IsPublished())
      throw rtl::EPropertyError(
          rtl::Format("Unknown property path \"%s\": %s has no published property \"%s\"",
                      std::string(Path), obj->ClassName(), std::string(part)));
    if (!CanonicalPath.empty()) CanonicalPath += '.';
    // Built from the declared names, so "normalfill.color" yields "NormalFill.Color".
    CanonicalPath += p.Name();
    if (dot == std::string_view::npos) {
      Instance = obj;
      Prop = p;
      return;
    }
    TObject* next = p.Kind() == rtl::tkClass ? p.GetValue(obj).AsObject() : nullptr;
    // Only nested persistent objects can be walked through; a component, a null value or a
    // non-object property ends the path with an error.
    if (!IsNested(next))
      throw rtl::EPropertyError(
          rtl::Format("Unknown property path \"%s\": %s holds no nested object", std::string(Path),
                      CanonicalPath));
    obj = next;
    start = dot + 1;
  }
}

}  // namespace pack
