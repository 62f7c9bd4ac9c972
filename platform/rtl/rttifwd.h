// Forward declarations of the RTTI: enough to hold class references and member
// handles without pulling in the class information or the registration
// builder. Read members through rtl/rtti.h; describe them with rtl/rttibuilder.h.
#pragma once

#include <cstdint>

namespace rtl {

class TObject;
class TClassInfo;
using TClass = const TClassInfo*;
struct TTypeInfo;
class TValue;
class TCustomAttribute;
class TRttiProperty;
class TRttiField;
class TRttiMethod;
struct TGUID;
struct TInterfaceInfo;
template <class C>
class TClassBuilder;

enum TMemberVisibility : uint8_t { mvPrivate = 0, mvProtected = 1, mvPublic = 2, mvPublished = 3 };

// Order of a walk over a class and its ancestors.
enum class TMemberOrder : uint8_t {
  OwnFirst,   // the class's own members, then each ancestor's (closest first)
  RootFirst,  // the root ancestor's members first, the class's own last
};

}  // namespace rtl
