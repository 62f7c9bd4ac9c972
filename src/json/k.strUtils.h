// Unit k.strUtils: chopping delimited paths such as root.Font.Size. Splitting
// and joining follow the string list's delimited-text rules (blanks split too,
// double quotes group); property paths carry neither.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "log/liblogtest.fwd.h"
#include "rtl/object.h"
#include "rtl/stringlist.h"

namespace k {

class tkStr : public rtl::TObject {
  RTL_CLASS(tkStr, rtl::TObject)
  static tLogTest& wisp();

  // A new list: Delimiter := delim, entries := s split at delim.
  static std::unique_ptr<rtl::TStringList> sep(const std::string& s, char delim);
  // s without its segment aIndex (from 0; -1 is the last one).
  static std::string chop(const std::string& s, char delim, int32_t aIndex);
  // Deletes entry aIndex of sl (-1: the last one) and returns what is left,
  // joined by sl's Delimiter. An index outside the list raises EStringListError.
  static std::string chop(rtl::TStringList& sl, int32_t aIndex);
  // Every ancestor path of every entry of sl, in order, duplicates kept; the
  // entries themselves are not copied.
  static std::unique_ptr<rtl::TStringList> Spider(const rtl::TStringList& sl);
};

}  // namespace k
