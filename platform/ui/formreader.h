// Form descriptions: JSON files that set the published properties of a form
// and create its components, binding them to the form's published fields and
// their events to the form's published methods by name.
//
//   {
//     "class": "Tmf",
//     "properties": { "Caption": "Form5", "ClientWidth": 800, "OnCreate": "FormCreate" },
//     "components": [
//       { "name": "Layout1", "class": "TLayout",
//         "properties": { "Align": "Top", "Height": 50, "Margins.Left": 6 },
//         "components": [
//           { "name": "Button1", "class": "TButton",
//             "properties": { "Position": { "X": 16, "Y": 8 }, "Text": "Button1",
//                             "Font": { "Size": 12, "Style": ["fsBold"] },
//                             "OnClick": "Button1Click" } } ] } ]
//   }
//
// Nested "components" get the enclosing control as parent; every component is
// owned by the form. Property values: numbers, strings, booleans, enumeration
// names, sets as arrays of names (or "[a,b]"), colours as "#AARRGGBB",
// "#RRGGBB", "0xAARRGGBB" or a colour name, objects for object properties (or
// dotted names), arrays of strings for string lists, component names for
// component references, method names for events.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <string>

#include "rtl/object.h"
#include "rtl/types.h"

namespace ui {

class TForm;

// Raises EFormError ("<file>: <component> (<class>): <what>").
void ReadFormFile(TForm* Form, const std::string& Path);
void ReadFormText(TForm* Form, const std::string& Text, const std::string& SourceName = "<text>");

// Only components registered by name (rtl::RegisterClass) can be created from
// a description. The framework's own controls:
void RegisterStandardComponents();

struct TFormReadContext {
  std::string File;  // the description's path
  std::string Dir;   // its folder, for relative file names in values
  TForm* Form = nullptr;
};

// A component that reads some of its description itself (collections,
// images, ...). Raise for bad values; the reader adds file and component.
class IFormReadable {
 public:
  virtual ~IFormReadable() = default;
  // True when the property was taken.
  virtual bool ReadFormProperty(const std::string& Name, const nlohmann::ordered_json& Value,
                                const TFormReadContext& Context) = 0;
};

// "#AARRGGBB", "#RRGGBB" (opaque), "$AARRGGBB", "0xAARRGGBB" or a name ("White",
// "claPurple", case ignored). Raises EConvertError.
rtl::TAlphaColor StringToAlphaColor(const std::string& Text);

}  // namespace ui
