/*
 * Helps with delimited property paths. sep splits text into a string list, chop drops one segment
 * and joins the rest again, and Spider collects ancestor paths by chopping the last segment
 * repeatedly. For example "root.Font.Size" gives "root.Font" and then "root".
 */
#include "json/k.strUtils.h"

#include "log/liblogtest.logger.h"
#include "rtl/rtti.h"
#include "rtl/rttibuilder.h"

namespace k {

using namespace rtl;

RTL_REGISTER(tkStr, "k.strUtils") {}

tLogTest& tkStr::wisp() { return ClassLogger<tkStr>(); }

std::unique_ptr<TStringList> tkStr::sep(const std::string& s, char delim) {
  auto sl = std::make_unique<TStringList>();
  sl->SetDelimiter(delim);
  sl->SetDelimitedText(s);
  return sl;
}

std::string tkStr::chop(TStringList& sl, int32_t aIndex) {
  // -1 maps to the last index. On an empty list it maps to -1 again, which Delete rejects as out
  // of range.
  if (aIndex == -1) aIndex = sl.Count() - 1;
  sl.Delete(aIndex);
  return sl.DelimitedText();
}

std::string tkStr::chop(const std::string& s, char delim, int32_t aIndex) {
  std::unique_ptr<TStringList> sl = sep(s, delim);
  if (flog) flog->Send("ChoppedList delim: " + std::string(1, delim), sl.get());
  return chop(*sl, aIndex);
}

std::unique_ptr<TStringList> tkStr::Spider(const TStringList& sl) {
  auto result = std::make_unique<TStringList>();
  const char delim = sl.Delimiter();
  for (int i = 0; i < sl.Count(); ++i) {
    std::string current = sl.Get(i);
    if (flog) flog->Send("********Item*********", current, kNormal);
    // Stops once no delimiter is left, so an entry without one, like "root", adds nothing.
    while (current.find(delim) != std::string::npos) {
      current = chop(current, delim, -1);
      if (flog) flog->Send("Chopped", current, kNormal);
      result->Add(current);
    }
  }
  return result;
}

}  // namespace k
