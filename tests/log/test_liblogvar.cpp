/*
 * Checks the text forms the logging library gives variants and variant type codes. It covers
 * VariantToStr over scalars, errors, dates and arrays of up to two dimensions, VarArrayToStr with
 * chosen delimiters, and VarTypeToString with its mapping to the logger's own data-type
 * enumeration. Each table test runs every row through one call and names the row on failure. One
 * test swaps the process format settings around its calls and restores them before asserting.
 */
#include <gtest/gtest.h>

#include "log/liblogtest.h"
#include "log/liblogvar.h"
#include "rtl/datetime.h"
#include "rtl/formatsettings.h"

using namespace k;
using rtl::Variant;

namespace {

// Builds a 2x2 variant array with bounds 0..1 in each dimension. VarArrayPut takes the value first
// and then the indices, so row 0 holds 1,2 and row 1 holds 3,4, as the expected texts show.
Variant Array2x2() {
  // The bounds list pairs a low and a high bound per dimension, so four numbers make two
  // dimensions.
  Variant a = rtl::VarArrayCreate({0, 1, 0, 1}, rtl::varVariant);
  rtl::VarArrayPut(a, 1, {0, 0});
  rtl::VarArrayPut(a, 2, {0, 1});
  rtl::VarArrayPut(a, 3, {1, 0});
  rtl::VarArrayPut(a, 4, {1, 1});
  return a;
}

}  // namespace

// The rows show several rules. includeType appends the type name in braces. Errors print their
// code in hexadecimal after a dollar sign, e.g. 31 as $1F. Dates use month/day/year with
// milliseconds after the seconds. A two-dimensional array puts a carriage return before each row,
// while three dimensions only report their count.
TEST(VariantToStr, Texts) {
  struct Row {
    const char* name;
    Variant v;
    bool includeType;
    std::string expected;
  } rows[] = {
      {"empty", Variant(), false, "#EMPTY"},
      {"empty typed", Variant(), true, "#EMPTY{Default}"},
      {"null", rtl::Null(), false, "#NULL"},
      {"null typed", rtl::Null(), true, "#NULL{Null}"},
      {"integer", Variant(int32_t(42)), false, "42"},
      {"integer typed", Variant(int32_t(42)), true, "42{Integer}"},
      {"boolean", Variant(true), false, "True"},
      {"string", Variant("a b"), false, "a b"},
      {"error", rtl::VarAsError(31), false, "Error($1F)"},
      {"error typed", rtl::VarAsError(31), true, "Error($1F){Error}"},
      {"error HRESULT", rtl::VarAsError(int32_t(0x80020004)), false, "Error($80020004)"},
      {"date", Variant(rtl::EncodeDateTime(2026, 12, 11, 13, 2, 3, 456)), false,
       "12/11/2026 1:02:03 PM.456"},
      {"1-D", rtl::VarArrayOf({1, 2, 3}), false, "[1,2,3]"},
      {"1-D nested texts", rtl::VarArrayOf({Variant(), rtl::VarAsError(16), "x"}), false,
       "[#EMPTY,Error($10),x]"},
      {"1-D empty", rtl::VarArrayCreate({0, -1}, rtl::varVariant), false, "[]"},
      {"2-D", Array2x2(), false, "[\r[1,2]\r[3,4]]"},
      {"2-D empty", rtl::VarArrayCreate({0, 1, 0, -1}, rtl::varVariant), false, "[]"},
      {"3-D", rtl::VarArrayCreate({0, 1, 0, 1, 0, 1}, rtl::varInteger), false, "[Array Dim=3]"},
      {"1-D typed", rtl::VarArrayOf({1}), true, "[1]{Array of Variant}"},
  };
  // The row name is streamed into the failure message so a failing entry can be found in the
  // table.
  for (const auto& r : rows) EXPECT_EQ(VariantToStr(r.v, r.includeType), r.expected) << r.name;
}

// The date pattern and the array delimiter are the en-US ones whatever the
// process uses; the date's separators and AM/PM texts are the process's own.
TEST(VariantToStr, UnderAnotherProcessLocale) {
  // The settings are saved first and put back before the assertions, so a failure cannot leave
  // de-DE in place for later tests.
  rtl::TFormatSettings saved = rtl::FormatSettings();
  rtl::FormatSettings() = rtl::TFormatSettings::Create("de-DE");
  // The PM text is replaced to show that the process's own AM/PM text is used. The expected
  // "nachm..007" shows the milliseconds follow it after a dot, padded from 7 to 007.
  rtl::FormatSettings().TimePMString = "nachm.";
  std::string date = VariantToStr(Variant(rtl::EncodeDateTime(2026, 12, 11, 13, 2, 3, 7)));
  std::string list = VariantToStr(rtl::VarArrayOf({1, 2}));
  rtl::FormatSettings() = saved;
  // Under de-DE the separators are dots, but the order stays month/day/year and the hour stays on
  // a 12-hour clock.
  EXPECT_EQ(date, "12.11.2026 1:02:03 nachm..007");
  EXPECT_EQ(list, "[1,2]");
}

// VarArrayToStr takes the element delimiter and then the row delimiter. By default the row
// delimiter is a comma, giving "[,[1,2],[3,4]]", where VariantToStr uses a carriage return. A
// variant that is not an array comes back as its plain text.
TEST(VariantToStr, ArrayDelimiters) {
  EXPECT_EQ(VarArrayToStr(rtl::VarArrayOf({1, 2}), ';'), "[1;2]");
  EXPECT_EQ(VarArrayToStr(Array2x2(), ' ', '|'), "[|[1 2]|[3 4]]");
  EXPECT_EQ(VarArrayToStr(Array2x2()), "[,[1,2],[3,4]]");
  EXPECT_EQ(VarArrayToStr(Variant(7)), "7");
}

// The 0x2000 bit reads as "Array of" and the 0x4000 bit as "(Reference)". "Undefined" is read out
// for 0x000F and "string" for 0x0100. Codes without a name come back in decimal, e.g. 0x0102 as
// "258".
TEST(VarTypeToString, Names) {
  struct Row {
    int32_t code;
    const char* expected;
  } rows[] = {
      {0x0000, "Default"},
      {0x0003, "Integer"},
      {0x2003, "Array of Integer"},
      {0x4008, "OleStr (Reference)"},
      {0x6003, "Array of Integer (Reference)"},
      {0x0102, "258"},
      {21, "21"},
      {0x2100, "Array of OleStr"},
      {0x0100, "string"},
      {0x0014, "Int64"},
      {0x000F, "Undefined"},
      {0x0FFF, "4095"},
  };
  for (const auto& r : rows) EXPECT_EQ(VarTypeToString(r.code), r.expected) << r.code;
  // A code above 0xFFFF or below zero raises a range error instead of giving a number.
  EXPECT_THROW(VarTypeToString(0x10000), rtl::ERangeError);
  EXPECT_THROW(VarTypeToString(-1), rtl::ERangeError);
}

// The mapping ignores the array bit, so 0x2005 gives vdtDouble. The 0x0100 string maps to
// vdtOleStr and unnamed codes map to vdtUnsupported. SPsVarDataTypes holds display names, while
// EnumerationToString gives the identifiers.
TEST(VarTypeToString, DataTypesAndEnumerationNames) {
  EXPECT_EQ(VarTypeToPsVarDataType(0x2005), vdtDouble);
  EXPECT_EQ(VarTypeToPsVarDataType(0x0100), vdtOleStr);
  EXPECT_EQ(VarTypeToPsVarDataType(0x0102), vdtUnsupported);
  EXPECT_EQ(VarTypeToPsVarDataType(0x0014), vdtInt64);
  EXPECT_STREQ(SPsVarDataTypes[vdtUnsupported], "Unsupported");
  EXPECT_EQ(tkC<TPsVarDataType>::EnumerationToString(vdtLongWord), "vdtLongWord");
  EXPECT_EQ(tLogTest::Enum(kWarn), "kWarn");
}
