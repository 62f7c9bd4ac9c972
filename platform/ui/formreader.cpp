/*
 * Reads a JSON form description into an existing form and creates, names, nests and configures its
 * components through RTTI. Read walks the top-level members in document order. For each component
 * it creates the registered class with the form as owner, sets the visual parent from the nesting,
 * binds a matching published field or property of the form, and then reads that component's
 * properties and children. Property values are converted by type kind, and strings that name
 * components are queued as fixups, which are resolved only after the whole document has been read.
 * Every failure leaves as EFormError carrying the file and the component. ReadFormText keeps the
 * form in an update for the whole read, and StringToAlphaColor parses colour text for colour-typed
 * properties.
 */
#include "ui/formreader.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <map>
#include <mutex>

#include "rtl/files.h"
#include "rtl/rtti.h"
#include "rtl/stringlist.h"
#include "rtl/sysutils.h"
#include "ui/forms.h"
#include "ui/layouts.h"
#include "ui/objects.h"
#include "ui/stdctrls.h"

namespace ui {

using json = nlohmann::ordered_json;

namespace {

// Bounds both component nesting and property nesting (nested objects and dotted paths), so an
// over-deep description ends in a located error rather than ever deeper recursion.
constexpr int kMaxDepth = 64;

// An error without the file and component; the reader adds them.
struct TValueError {
  // Convert throws this without context, and ReadProperty catches it and prefixes the file, the
  // component and the property name.
  std::string message;
};

// A reference to a component by name, queued while reading and applied at the end of Read, so a
// property can name a component declared later in the file.
struct TFixup {
  rtl::TObject* target;
  rtl::TRttiProperty prop;
  std::string componentName;
  // The location text of the original property, reused if the name cannot be resolved during the
  // fixup pass.
  std::string where;
};

// Holds the target form, the context handed to IFormReadable targets and the queued fixups, and
// reports every error through Fail.
class TReader {
 public:
  // The context carries the source name, its directory and the form, and it reaches every target
  // that reads its own properties through ReadFormProperty.
  TReader(TForm* form, std::string file) : fForm(form) {
    fCtx.File = std::move(file);
    fCtx.Dir = rtl::ExtractFilePath(fCtx.File);
    fCtx.Form = form;
  }

  // Members are applied in document order, so form properties listed before "components" are set
  // before any child exists; any member other than the four known ones is an error.
  void Read(const std::string& text) {
    json doc;
    try {
      doc = json::parse(text, nullptr, true, true);
    } catch (const json::exception& e) {
      throw EFormError(fCtx.File + ": not a valid form description: " + e.what());
    }
    if (!doc.is_object()) throw EFormError(fCtx.File + ": a form description is a JSON object");
    // Errors in top-level members are reported against the form's class name, because the form's
    // own name may not be set yet.
    const std::string where = fForm->ClassName();
    for (auto it = doc.begin(); it != doc.end(); ++it) {
      const std::string& key = it.key();
      // The check passes when the form's class is the named class or derives from it, so a
      // description written for a base form class can be read into a subclass; a non-string value
      // always fails.
      if (key == "class") {
        if (!it->is_string() || !fForm->ClassType()->InheritsFrom(it->get<std::string>()))
          Fail(where, "the description is for class " + it->dump() + ", not " + fForm->ClassName());
      } else if (key == "name") {
        if (!it->is_string()) Fail(where, "\"name\" is not a string");
        fForm->SetName(it->get<std::string>());
      } else if (key == "properties") {
        ReadProperties(fForm, *it, where);
      } else if (key == "components") {
        ReadComponents(fForm, *it, 1);
      } else {
        Fail(where, "unknown member \"" + key + "\"");
      }
    }
    // Runs only after every component exists. A name that matches the form's own name, compared
    // case-insensitively, resolves to the form itself; any other name must be a component the form
    // owns.
    for (const TFixup& f : fFixups) {
      rtl::TComponent* c = fForm->FindComponent(f.componentName);
      if (!c && rtl::SameText(f.componentName, fForm->Name())) c = fForm;
      if (!c)
        Fail(f.where,
             "property '" + f.prop.Name() + "': no component named '" + f.componentName + "'");
      // Going through SetValue means an exception from the property setter is reported with the
      // location where the reference was written.
      SetValue(f.target, f.prop, rtl::TValue::FromObject(c), f.where);
    }
  }

 private:
  // Every error leaves the reader through this function. Because it is marked [[noreturn]], the
  // callers can go on as if their check had passed.
  [[noreturn]] void Fail(const std::string& where, const std::string& what) const {
    throw EFormError(fCtx.File + ": " + where + ": " + what);
  }

  // Turns any std::exception from the RTTI setter into an EFormError that names the property and
  // the location.
  void SetValue(rtl::TObject* target, const rtl::TRttiProperty& prop, const rtl::TValue& v,
                const std::string& where) {
    try {
      prop.SetValue(target, v);
    } catch (const std::exception& e) {
      Fail(where, "property '" + prop.Name() + "': " + e.what());
    }
  }

  // depth is 1 for the form's own list and grows by one per nested list, so the 65th level of
  // nesting fails before any of its items is read.
  void ReadComponents(rtl::TComponent* parent, const json& list, int depth) {
    if (!list.is_array()) Fail(parent->Name(), "\"components\" is not an array");
    if (depth > kMaxDepth) Fail(parent->Name(), "components nested too deeply");
    for (const json& item : list) ReadComponent(parent, item, depth);
  }

  // Order matters here: the name and class are validated and duplicates rejected before anything
  // is created, and the component is named, parented and bound before its own members are read.
  void ReadComponent(rtl::TComponent* parent, const json& item, int depth) {
    // Problems with the form's direct children are reported against the form's class name, and
    // deeper ones against the enclosing component's name.
    const std::string context = parent == fForm ? fForm->ClassName() : parent->Name();
    if (!item.is_object()) Fail(context, "a component is a JSON object");
    auto nameIt = item.find("name");
    auto classIt = item.find("class");
    if (nameIt == item.end() || !nameIt->is_string() || nameIt->get<std::string>().empty())
      Fail(context, "a component without a name");
    const std::string name = nameIt->get<std::string>();
    if (classIt == item.end() || !classIt->is_string()) Fail(name, "a component without a class");
    const std::string className = classIt->get<std::string>();
    const std::string where = name + " (" + className + ")";
    if (!IsValidIdent(name)) Fail(where, "'" + name + "' is not a valid component name");
    rtl::TClass cls = rtl::FindClass(className);
    // The class must be registered, descend from TComponent and be creatable; if any of these
    // fails, it is reported as an unknown class.
    if (!cls || !cls->InheritsFrom(rtl::TComponent::StaticClass()) || !cls->CanCreate())
      Fail(where, "unknown component class '" + className + "'");
    // All components share the form as owner, so a name must be unique across the whole
    // description, not only among siblings, and must differ from the form's own name.
    if (fForm->FindComponent(name) || rtl::SameText(name, fForm->Name()))
      Fail(where, "a second component named '" + name + "'");

    // The owner is the form at every nesting level; the nesting decides only the visual parent,
    // which is set further down.
    rtl::TComponent* comp = cls->CreateComponent(fForm);
    // An exception from SetName becomes a located EFormError, and the component created just above
    // remains owned by the form.
    try {
      comp->SetName(name);
    } catch (const std::exception& e) {
      Fail(where, e.what());
    }
    // Parent is set only when both the component and the enclosing component are controls. Any
    // other nesting leaves the component merely owned by the form.
    if (auto* ctl = rtl::As<TControl>(comp)) {
      if (auto* pc = rtl::As<TControl>(parent)) ctl->SetParent(pc);
    }
    // Binding comes before the component's properties and children, so the form's field already
    // points at the component while they are read.
    BindField(comp, where);
    // Members are read in document order, and "name" and "class" are skipped because they were
    // consumed above.
    for (auto it = item.begin(); it != item.end(); ++it) {
      const std::string& key = it.key();
      if (key == "name" || key == "class") continue;
      if (key == "properties")
        ReadProperties(comp, *it, where);
      else if (key == "components")
        ReadComponents(comp, *it, depth + 1);
      else
        Fail(where, "unknown member \"" + key + "\"");
    }
  }

  // Accepts 1 to 255 ASCII letters, digits and underscores that do not start with a digit; for
  // example "Button1" and "_x" pass, while "1Button", "my-btn" and names with non-ASCII bytes
  // fail.
  static bool IsValidIdent(const std::string& s) {
    if (s.empty() || s.size() > 255) return false;
    for (size_t i = 0; i < s.size(); ++i) {
      const unsigned char c = static_cast<unsigned char>(s[i]);
      const bool ok = c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                      (i > 0 && c >= '0' && c <= '9');
      if (!ok) return false;
    }
    return true;
  }

  // The form's published field (or component property) of that name.
  void BindField(rtl::TComponent* comp, const std::string& where) {
    // A published field takes precedence over a property. A property is used only when it is
    // published and writable, and a name that matches neither leaves the component unbound without
    // an error.
    rtl::TClass fc = fForm->ClassType();
    if (rtl::TRttiField field = fc->FindField(comp->Name());
        field && field.Visibility() == rtl::mvPublished) {
      const rtl::TTypeInfo* t = field.FieldType();
      // The declared class must be the component's class or one of its ancestors; a TButton fits a
      // field of type TControl, but a mismatch fails with both type names.
      if (!t || t->Kind != rtl::tkClass || !t->ClassType || !comp->InheritsFrom(t->ClassType))
        Fail(where, "the form's field '" + field.Name() + "' is of type " +
                        (t ? t->Name : std::string("?")) + ", not " + comp->ClassName());
      // The field is written directly, unlike the property case below, which goes through the
      // setter via SetValue.
      field.SetValue(fForm, rtl::TValue::FromObject(comp));
      return;
    }
    if (rtl::TRttiProperty prop = fc->FindProperty(comp->Name());
        prop && prop.IsPublished() && prop.IsWritable()) {
      const rtl::TTypeInfo* t = prop.PropertyType();
      if (!t || t->Kind != rtl::tkClass || !t->ClassType || !comp->InheritsFrom(t->ClassType))
        Fail(where, "the form's property '" + prop.Name() + "' is of type " +
                        (t ? t->Name : std::string("?")) + ", not " + comp->ClassName());
      SetValue(fForm, prop, rtl::TValue::FromObject(comp), where);
    }
  }

  // depth counts nested property objects and dotted segments together, starts at 0 for each
  // component's "properties", and is separate from the component depth.
  void ReadProperties(rtl::TObject* target, const json& props, const std::string& where,
                      int depth = 0) {
    if (!props.is_object()) Fail(where, "\"properties\" is not a JSON object");
    if (depth > kMaxDepth) Fail(where, "properties nested too deeply");
    for (auto it = props.begin(); it != props.end(); ++it)
      ReadProperty(target, it.key(), *it, where, depth);
  }

  void ReadProperty(rtl::TObject* target, const std::string& name, const json& value,
                    const std::string& where, int depth) {
    // For a dotted name such as "Font.Size", Font is fetched through SubObject and the call
    // recurses with "Size"; each dot adds one level of depth.
    if (auto dot = name.find('.'); dot != std::string::npos) {
      rtl::TObject* sub = SubObject(target, name.substr(0, dot), where);
      ReadProperty(sub, name.substr(dot + 1), value, where, depth + 1);
      return;
    }
    // A target implementing IFormReadable can take the property itself by returning true, and
    // false falls through to the RTTI handling. EFormError passes through unchanged so that its
    // location is not prefixed twice.
    if (auto* readable = dynamic_cast<IFormReadable*>(target)) {
      try {
        if (readable->ReadFormProperty(name, value, fCtx)) return;
      } catch (const EFormError&) {
        throw;
      } catch (const std::exception& e) {
        Fail(where, "property '" + name + "': " + e.what());
      }
    }
    // Only published properties can be set from a description; the property is looked up on the
    // target's dynamic class.
    rtl::TRttiProperty prop = target->ClassType()->FindProperty(name);
    if (!prop || !prop.IsPublished())
      Fail(where, "unknown property '" + name + "' of " + target->ClassName());
    const rtl::TTypeInfo* type = prop.PropertyType();
    if (!type) Fail(where, "property '" + name + "' has no type information");

    // A class-typed property accepts four JSON shapes: an object edits the held object in place,
    // an array refills a string list, a string names a component and is deferred, and null clears
    // the reference.
    if (type->Kind == rtl::tkClass) {
      if (value.is_object()) {
        ReadProperties(SubObject(target, name, where), value, where, depth + 1);
      } else if (value.is_array()) {
        auto* list = rtl::As<rtl::TStrings>(SubObject(target, name, where));
        if (!list) Fail(where, "property '" + name + "' is not a string list");
        // The list is cleared first, so the array replaces the existing items. EndUpdate is called
        // before failing on a non-string item so that the list's update count stays balanced.
        list->BeginUpdate();
        list->Clear();
        for (const json& s : value) {
          if (!s.is_string()) {
            list->EndUpdate();
            Fail(where, "property '" + name + "': items of a string list are strings");
          }
          list->Add(s.get<std::string>());
        }
        list->EndUpdate();
      } else if (value.is_string()) {
        if (!prop.IsWritable()) Fail(where, "property '" + name + "' is read-only");
        // Writability is checked before the reference is queued, so a read-only property fails at
        // its own place rather than during the fixup pass.
        fFixups.push_back({target, prop, value.get<std::string>(), where});
      } else if (value.is_null()) {
        if (!prop.IsWritable()) Fail(where, "property '" + name + "' is read-only");
        SetValue(target, prop, rtl::TValue::FromObject(nullptr), where);
      } else {
        Fail(where, "property '" + name + "' needs an object, a component name or null");
      }
      return;
    }
    // Non-class properties need a setter. Both conversion errors and other exceptions from Convert
    // are reported with the property name.
    if (!prop.IsWritable()) Fail(where, "property '" + name + "' is read-only");
    rtl::TValue v;
    try {
      v = Convert(type, value);
    } catch (const TValueError& e) {
      Fail(where, "property '" + name + "': " + e.message);
    } catch (const std::exception& e) {
      Fail(where, "property '" + name + "': " + e.what());
    }
    SetValue(target, prop, v, where);
  }

  // Returns the object a class-typed property currently holds, so that it can be edited in place.
  // The property itself is never assigned here, and a null value is an error.
  rtl::TObject* SubObject(rtl::TObject* target, const std::string& name, const std::string& where) {
    rtl::TRttiProperty prop = target->ClassType()->FindProperty(name);
    if (!prop || !prop.IsPublished())
      Fail(where, "unknown property '" + name + "' of " + target->ClassName());
    if (prop.Kind() != rtl::tkClass || !prop.IsReadable())
      Fail(where, "property '" + name + "' is not an object");
    rtl::TObject* sub = nullptr;
    try {
      sub = prop.GetValue(target).AsObject();
    } catch (const std::exception& e) {
      Fail(where, "property '" + name + "': " + e.what());
    }
    if (!sub) Fail(where, "property '" + name + "' holds no object");
    return sub;
  }

  // Gives the nlohmann type name of the value, for example "string" or "number", for use in
  // messages.
  static std::string Kind(const json& v) { return v.type_name(); }

  // Maps a JSON value onto the property's type. Errors are thrown as TValueError without a
  // location, which ReadProperty adds.
  rtl::TValue Convert(const rtl::TTypeInfo* type, const json& value) {
    using namespace rtl;
    switch (type->Kind) {
      case tkMethod: {
        // Both null and "" clear the handler, using a method with null code and data, or an empty
        // TValue when the type provides no MakeMethod.
        if (value.is_null() || (value.is_string() && value.get<std::string>().empty()))
          return type->MakeMethod ? type->MakeMethod(nullptr, nullptr) : TValue();
        if (!value.is_string()) throw TValueError{"a method name is a string"};
        const std::string method = value.get<std::string>();
        // A handler must be a published method of the form's class, and its signature must match
        // the event type exactly. The form becomes the method's data pointer.
        TRttiMethod m = fForm->ClassType()->FindMethod(method);
        if (!m) throw TValueError{"the form has no published method '" + method + "'"};
        if (m.Signature() != type->MethodSignature)
          throw TValueError{"the method '" + method + "' does not fit the event " + type->Name};
        if (!type->MakeMethod) throw TValueError{"the event type cannot be bound"};
        return type->MakeMethod(m.CodeAddress(), static_cast<void*>(static_cast<TObject*>(fForm)));
      }
      case tkEnumeration: {
        // Boolean types accept only JSON true and false, stored as ordinals 1 and 0, so 1 or
        // "true" is rejected.
        if (type->IsBoolean()) {
          if (!value.is_boolean()) throw TValueError{"needs true or false, not " + Kind(value)};
          return TValue::FromOrdinal(type, value.get<bool>() ? 1 : 0);
        }
        if (value.is_string()) {
          std::string s = value.get<std::string>();
          // A qualified name keeps only the part after the last dot, so "TAlignLayout.Client" is
          // looked up as "Client".
          if (auto dot = s.rfind('.'); dot != std::string::npos) s = s.substr(dot + 1);
          const int ord = type->GetEnumValue(s);
          if (ord < 0)
            throw TValueError{"'" + value.get<std::string>() + "' is not a value of " + type->Name};
          return TValue::FromOrdinal(type, ord);
        }
        // A raw ordinal must lie between 0 and the number of names minus one; with 4 names, 3 is
        // accepted and 4 fails.
        if (value.is_number_integer()) {
          const int64_t ord = value.get<int64_t>();
          if (ord < 0 || ord >= static_cast<int64_t>(type->EnumNames.size()))
            throw TValueError{"ordinal out of range for " + type->Name};
          return TValue::FromOrdinal(type, ord);
        }
        throw TValueError{"needs a name of " + type->Name + ", not " + Kind(value)};
      }
      // A string is converted as a whole by StringToSet. For an array, each element's bits are
      // ORed together, so duplicates are harmless and an empty array gives the empty set.
      case tkSet: {
        if (value.is_string())
          return TValue::FromOrdinal(
              type, static_cast<int64_t>(StringToSet(type, value.get<std::string>())));
        if (!value.is_array()) throw TValueError{"a set is an array of names"};
        uint64_t bits = 0;
        for (const json& e : value) {
          if (!e.is_string()) throw TValueError{"a set is an array of names"};
          bits |= StringToSet(type, e.get<std::string>());
        }
        return TValue::FromOrdinal(type, static_cast<int64_t>(bits));
      }
      case tkInteger:
      case tkInt64:
      case tkChar:
      case tkWChar: {
        // Only types named TAlphaColor or TColor also accept colour text; every other integer-like
        // type needs a JSON number.
        if (value.is_string() && (type->Name == "TAlphaColor" || type->Name == "TColor"))
          return TValue::FromOrdinal(type, static_cast<int64_t>(static_cast<uint32_t>(
                                               StringToAlphaColor(value.get<std::string>()))));
        int64_t n = 0;
        // Unsigned values above INT64_MAX are rejected before the cast. A float is accepted only
        // if it is whole and at most 9.0e18 in magnitude, so 3.0 gives 3 and 3.5 fails.
        if (value.is_number_unsigned()) {
          if (value.get<uint64_t>() > static_cast<uint64_t>(INT64_MAX))
            throw TValueError{"number out of range"};
          n = static_cast<int64_t>(value.get<uint64_t>());
        } else if (value.is_number_integer()) {
          n = value.get<int64_t>();
        } else if (value.is_number_float()) {
          const double d = value.get<double>();
          if (d != std::floor(d) || std::fabs(d) > 9.0e18)
            throw TValueError{"needs a whole number"};
          n = static_cast<int64_t>(d);
        } else {
          throw TValueError{"needs a number, not " + Kind(value)};
        }
        // The limits follow the ordinal type: otUByte allows 0 to 255, so 256 or -1 fails. Types
        // not listed here get the full int64 range.
        const bool isUnsigned =
            type->OrdType == otUByte || type->OrdType == otUWord || type->OrdType == otULong;
        const int64_t lo = type->OrdType == otSByte   ? INT8_MIN
                           : type->OrdType == otSWord ? INT16_MIN
                           : type->OrdType == otSLong ? INT32_MIN
                           : isUnsigned               ? 0
                                                      : INT64_MIN;
        const int64_t hi = type->OrdType == otSByte   ? INT8_MAX
                           : type->OrdType == otUByte ? UINT8_MAX
                           : type->OrdType == otSWord ? INT16_MAX
                           : type->OrdType == otUWord ? UINT16_MAX
                           : type->OrdType == otSLong ? INT32_MAX
                           : type->OrdType == otULong ? static_cast<int64_t>(UINT32_MAX)
                                                      : INT64_MAX;
        if (n < lo || n > hi) throw TValueError{"number out of range for " + type->Name};
        return TValue::FromOrdinal(type, n);
      }
      // Any JSON number is accepted, integers included. Single-precision targets reject magnitudes
      // above 3.0e38, which is just under the largest float.
      case tkFloat: {
        if (!value.is_number()) throw TValueError{"needs a number, not " + Kind(value)};
        const double d = value.get<double>();
        if (type->FloatType == ftSingle && std::fabs(d) > 3.0e38)
          throw TValueError{"number out of range for Single"};
        return TValue::FromFloat(type, d);
      }
      // Every string kind receives the JSON string unchanged as a std::string.
      case tkString:
      case tkLString:
      case tkWString:
      case tkUString:
        if (!value.is_string()) throw TValueError{"needs a string, not " + Kind(value)};
        return TValue::FromString(value.get<std::string>());
      // Any other type kind cannot be set from a description and is reported with the type's name.
      default:
        throw TValueError{"properties of type " + type->Name + " cannot be set from a description"};
    }
  }

  TForm* fForm;
  // Handed to every IFormReadable target; it is filled in once, by the constructor.
  TFormReadContext fCtx;
  // Filled in while the document is walked and applied in insertion order at the end of Read.
  std::vector<TFixup> fFixups;
};

}  // namespace

// std::call_once makes the registration run exactly once, even when forms are read on several
// threads, and makes these classes creatable by name in descriptions.
void RegisterStandardComponents() {
  static std::once_flag once;
  std::call_once(once, [] {
    rtl::RegisterClass<TLayout>();
    rtl::RegisterClass<TFlowLayout>();
    rtl::RegisterClass<TButton>();
    rtl::RegisterClass<TLabel>();
    rtl::RegisterClass<TCheckBox>();
    rtl::RegisterClass<TComboBox>();
    rtl::RegisterClass<TSplitter>();
    rtl::RegisterClass<TRectangle>();
  });
}

// The form stays in an update during the whole read, and Guard's destructor ends the update even
// when Read throws. Realignment therefore waits for the last EndUpdate, and a failed read does not
// leave the form updating.
void ReadFormText(TForm* Form, const std::string& Text, const std::string& SourceName) {
  RegisterStandardComponents();
  TReader r(Form, SourceName);
  Form->BeginUpdate();
  struct Guard {
    TForm* f;
    ~Guard() { f->EndUpdate(); }
  } guard{Form};
  r.Read(Text);
}

// A read failure becomes an EFormError naming the path, and the path then serves as the source
// name in every later error message.
void ReadFormFile(TForm* Form, const std::string& Path) {
  std::string text;
  try {
    text = rtl::TFile::ReadAllText(Path);
  } catch (const std::exception& e) {
    throw EFormError(Path + ": cannot read the form description: " + e.what());
  }
  ReadFormText(Form, text, Path);
}

namespace {
struct TColorName {
  const char* name;
  uint32_t value;
};
// Named colours as 32-bit AARRGGBB values, matched case-insensitively by StringToAlphaColor.
constexpr TColorName kColors[] = {
    {"Null", 0x00000000u},      {"Black", 0xFF000000u},      {"White", 0xFFFFFFFFu},
    {"Red", 0xFFFF0000u},       {"Lime", 0xFF00FF00u},       {"Green", 0xFF008000u},
    {"Blue", 0xFF0000FFu},      {"Yellow", 0xFFFFFF00u},     {"Gray", 0xFF808080u},
    {"Grey", 0xFF808080u},      {"Silver", 0xFFC0C0C0u},     {"LightGray", 0xFFD3D3D3u},
    {"DarkGray", 0xFFA9A9A9u},  {"Gainsboro", 0xFFDCDCDCu},  {"Purple", 0xFF800080u},
    {"CadetBlue", 0xFF5F9EA0u}, {"LightBlue", 0xFFADD8E6u},  {"Navy", 0xFF000080u},
    {"Orange", 0xFFFFA500u},    {"Teal", 0xFF008080u},       {"Maroon", 0xFF800000u},
    {"Olive", 0xFF808000u},     {"WhiteSmoke", 0xFFF5F5F5u}, {"SkyBlue", 0xFF87CEEBu},
};
}  // namespace

// Tries hex forms first, then names with an optional "cla" prefix, and throws EConvertError
// quoting the original text when nothing matches.
rtl::TAlphaColor StringToAlphaColor(const std::string& Text) {
  std::string s = Text;
  // Accepts 1 to 8 hex digits in either case. With rgb set, exactly 6 or 8 digits are required,
  // and 6 digits get the alpha FF added, so "#FF0000" becomes FFFF0000.
  auto hex = [&](const std::string& digits, bool rgb) -> rtl::TAlphaColor {
    if (digits.empty() || digits.size() > 8 || (rgb && digits.size() != 6 && digits.size() != 8))
      throw rtl::EConvertError("'" + Text + "' is not a valid colour");
    uint32_t v = 0;
    for (char c : digits) {
      int d = (c >= '0' && c <= '9')   ? c - '0'
              : (c >= 'a' && c <= 'f') ? c - 'a' + 10
              : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                       : -1;
      if (d < 0) throw rtl::EConvertError("'" + Text + "' is not a valid colour");
      v = v * 16 + static_cast<uint32_t>(d);
    }
    if (rgb && digits.size() == 6) v |= 0xFF000000u;
    return v;
  };
  // "#RRGGBB" is opaque; "#AARRGGBB", "$AARRGGBB" and "0x..." are taken as written.
  if (!s.empty() && (s[0] == '#' || s[0] == '$')) return hex(s.substr(1), true);
  // After "0x", 1 to 8 digits are accepted and no alpha is added, so "0xFF" gives 000000FF.
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) return hex(s.substr(2), false);
  // A "cla" prefix in any case is removed, so "claRed" and "red" give the same value. "cla" alone
  // is not stripped and therefore matches no name.
  if (s.size() > 3 && rtl::SameText(s.substr(0, 3), "cla")) s = s.substr(3);
  for (const TColorName& c : kColors)
    if (rtl::SameText(s, c.name)) return c.value;
  // Empty text, text with bad hex digits and unknown names all end with this same error.
  throw rtl::EConvertError("'" + Text + "' is not a valid colour");
}

}  // namespace ui
