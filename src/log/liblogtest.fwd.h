// Unit liblogtest, the names only: the level, the logger classes and the way
// from a class to its logger. Enough for a header that declares or defines a
// class's wisp(); a source file that sends includes log/liblogtest.logger.h.
//
//   class KJSONReader : public rtl::TObject {
//     RTL_CLASS(KJSONReader, rtl::TObject)
//     k::tLogTest& wisp() const { return k::ClassLogger(this); }
//     ...
//
// ClassLogger finds the logger of T once (a function-local static); an object
// of a class derived from T that does not declare its own wisp() gets the
// logger of its own class by a registry look-up, as tACH::wisp does.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>

#include "rtl/object.h"
#include "rtl/typeinfo.h"

namespace k {

enum TLevel : uint8_t { kNormal = 0, kError = 1, kWarn = 2 };
RTL_ENUM(TLevel, "liblogtest", kNormal, kError, kWarn)

class tLogTest;
class tLogCFG;
class tLogClassCFG;
class TWatch;
class tLogInfo;

// The logger of the class named aclass (exact name), created switched off
// and tied to its configuration entry. Any thread may ask.
tLogTest& wispCFG(const std::string& aclass);

// The root object class's wisp(): the logger of obj's most derived class.
struct tACH {
  static tLogTest& wisp(const rtl::TObject* obj);
};

// The logger of T, found once. T is the class whose wisp() calls it.
template <class T>
struct TClassLoggerSlot {
  rtl::TClass cls;
  tLogTest* log;
};
template <class T>
const TClassLoggerSlot<T>& ClassLoggerSlot() {
  static const TClassLoggerSlot<T> slot{T::StaticClass(), &wispCFG(T::StaticClass()->Name())};
  return slot;
}
template <class T>
tLogTest& ClassLogger() {
  return *ClassLoggerSlot<T>().log;
}
template <class T>
tLogTest& ClassLogger(const T* self) {
  const auto& slot = ClassLoggerSlot<T>();
  if constexpr (!std::is_final_v<T>) {
    if (self && self->ClassType() != slot.cls) return tACH::wisp(self);
  }
  return *slot.log;
}

}  // namespace k
