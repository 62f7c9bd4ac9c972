// Format directives.
#include <gtest/gtest.h>

#include <functional>

#include "rtl/sysutils.h"
#include "rtl/variant.h"
#include "test_util.h"

using namespace rtl;

// %x is uppercase and as wide as the argument's type (8 digits for int -1, 16 for int64). %e gives
// 15 significant digits and a three-digit exponent, %f defaults to two decimals, %n groups
// thousands and %m puts negatives in parentheses. "%1:s" sets the position and the next plain
// directive continues after it, giving "b a b". "*" takes width or precision from the arguments.
TEST(Format, Directives) {
  // x only supplies an address for the %p checks at the end.
  int x = 0;
  const struct {
    std::string got;
    const char* want;
  } rows[] = {
      {Format("%d", {42}), "42"},
      {Format("%5d|%-5d|", {42, 42}), "   42|42   |"},
      {Format("%.3d", {-5}), "-005"},
      {Format("%d", {int64_t(-9223372036854775807LL - 1)}), "-9223372036854775808"},
      {Format("%u", {-1}), "4294967295"},
      {Format("%u", {uint64_t(18446744073709551615ull)}), "18446744073709551615"},
      {Format("%x %X %.4x", {255, 255, 10}), "FF FF 000A"},
      {Format("%x", {-1}), "FFFFFFFF"},
      {Format("%x", {int64_t(-1)}), "FFFFFFFFFFFFFFFF"},
      {Format("%e", {1000.0}), "1.00000000000000E+003"},
      {Format("%.3e", {-0.00123}), "-1.23E-003"},
      {Format("%f %.2f %.0f", {3.14159, 2.675, 2.5}), "3.14 2.68 3"},
      {Format("%g %g %g", {1e20, 0.1 + 0.2, 100.0}), "1E20 0.3 100"},
      {Format("%.3g", {3.14159}), "3.14"},
      {Format("%n %.0n", {1234567.891, 1234.5}), "1,234,567.89 1,235"},
      {Format("%m", {-1234.5}), "($1,234.50)"},
      {Format("%s|%.2s|%6s|%-4s|", {"abc", "abcdef", "r", "l"}), "abc|ab|     r|l   |"},
      {Format("%s %s", {std::string("str"), 'c'}), "str c"},
      {Format("%%|%5.1f%%", {99.44}), "%| 99.4%"},
      {Format("%1:s %0:s %s", {"a", "b", "c"}), "b a b"},
      {Format("%*d|%-*d|%.*f", {4, 7, 3, 8, 2, 1.0}), "   7|8  |1.00"},
      {Format("%3s", {"\u00E9"}), "  \u00E9"},
      {Format("%.1s", {"\U0001F600x"}), ""},
      {Format("%.2s", {"\U0001F600x"}), "\U0001F600"},
      {Format("no args", {}), "no args"},
      {Format("%d and %s", 12, std::string("twelve")), "12 and twelve"},
      {Format("%p", {static_cast<void*>(nullptr)}), "0000000000000000"},
      {Format("%d %s %.1f", {Variant(12), Variant(3.5), Variant("2.25")}), "12 3.5 2.3"},
  };
  // The %s precision counts bytes, so "%.1s" drops a whole multibyte character rather than
  // emitting part of it. A string Variant with %.1f is converted to a number first, and "2.25"
  // prints as "2.3".
  for (const auto& r : rows) EXPECT_EQ(r.got, r.want);
  // %p is always 16 uppercase hex digits, the same text as IntToHex with 16 digits.
  EXPECT_EQ(Format("%p", {&x}).size(), 16u);
  EXPECT_EQ(Format("%p", {&x}), IntToHex(reinterpret_cast<uintptr_t>(&x), 16));
}

// Settings passed to a single call swap the decimal and thousands separators for %f, %n and %g
// alike.
TEST(Format, SettingsApply) {
  const TFormatSettings de = TFormatSettings::Create("de-DE");
  EXPECT_EQ(Format("%.2f %n %g", {1.5, 1234.5, 0.25}, de), "1,50 1.234,50 0,25");
}

// Every fault raises the same conversion error quoting only the format string: a wrong argument
// type, too few arguments, an unknown or unfinished directive, an index past the list, or a
// non-integer "*" argument.
TEST(Format, BadDirectivesAndArgumentsRaise) {
  const struct {
    const char* fmt;
    std::function<std::string()> run;
  } rows[] = {
      {"%d", [] { return Format("%d", {1.5}); }},
      {"%d", [] { return Format("%d", {"1"}); }},
      {"%f", [] { return Format("%f", {1}); }},
      {"%s", [] { return Format("%s", {1}); }},
      {"%s", [] { return Format("%s", {true}); }},
      {"%p", [] { return Format("%p", {1}); }},
      {"%d %d", [] { return Format("%d %d", {1}); }},
      {"%y", [] { return Format("%y", {1}); }},
      {"abc%", [] { return Format("abc%", {1}); }},
      {"%5", [] { return Format("%5", {1}); }},
      {"%3:d", [] { return Format("%3:d", {1}); }},
      {"%*d",
       [] {
         return Format("%*d", {"x", 1});
       }},
      {"%d", [] { return Format("%d", {Variant("abc")}); }},
  };
  for (const auto& r : rows)
    EXPECT_EQ(testutil::ConvertErrorOf(r.run),
              std::string("Format '") + r.fmt + "' invalid or incompatible with argument");
}
