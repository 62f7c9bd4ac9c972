// Variant type codes, conversions and arrays.
#include <gtest/gtest.h>

#include <functional>

#include "rtl/datetime.h"
#include "rtl/sysutils.h"
#include "rtl/variant.h"

using namespace rtl;

namespace {
// Returns the EVariantError message, or a fixed marker when nothing is thrown, so a missing throw
// shows up as a text mismatch.
template <class F>
std::string VariantErrorOf(F f) {
  try {
    f();
  } catch (const EVariantError& e) {
    return e.Message();
  }
  return "(no EVariantError)";
}
}  // namespace

TEST(VariantTypes, Codes) {
  const struct {
    Variant v;
    TVarType code;
  } rows[] = {{Variant(), 0},
              {Null(), 1},
              {Variant(int16_t(-2)), 2},
              {Variant(int32_t(3)), 3},
              {Variant(1.5f), 4},
              {Variant(1.5), 5},
              {Variant::FromCurrency(1.25), 6},
              {Variant(TDateTime(1.0)), 7},
              {Variant::FromString("o", varOleStr), 8},
              {VarAsError(31), 10},
              {Variant(true), 11},
              {Variant(int8_t(-1)), 16},
              {Variant(uint8_t(1)), 17},
              {Variant(uint16_t(1)), 18},
              {Variant(uint32_t(1)), 19},
              {Variant(int64_t(1)), 20},
              {Variant(uint64_t(1)), 21},
              {Variant::FromString("s", varString), 0x100},
              {Variant("u"), 0x102},
              {Variant(std::string("u")), 0x102},
              {Variant(u"\u00E9"), 0x102},
              {Variant('c'), 0x102},
              {Variant(u'\u00E9'), 0x102},
              {Unassigned(), 0}};
  // On failure the streamed type name identifies the row. Every row is a scalar, so none may
  // report as an array.
  for (const auto& r : rows) {
    EXPECT_EQ(VarType(r.v), r.code) << VarTypeAsText(r.code);
    EXPECT_FALSE(VarIsArray(r.v));
  }
  EXPECT_TRUE(VarIsEmpty(Variant()));
  EXPECT_TRUE(VarIsNull(Null()));
  EXPECT_FALSE(VarIsNull(Variant()));
  // Null counts as clear along with Empty.
  EXPECT_TRUE(VarIsClear(Null()));
  EXPECT_TRUE(VarIsNumeric(Variant(int8_t(1))));
  // A TDateTime counts as a float type.
  EXPECT_TRUE(VarIsFloat(Variant(TDateTime(1.0))));
  EXPECT_TRUE(VarIsStr(Variant::FromString("s", varString)));
  EXPECT_FALSE(VarIsStr(Variant(1)));
  EXPECT_EQ(VarAsError(31).ErrorCode(), 31);
  EXPECT_EQ(VarToStr(Variant('c')), "c");
  EXPECT_EQ(VarToStr(Variant(U'\U0001F600')), "\U0001F600");
}

TEST(VariantTypes, TypeNames) {
  EXPECT_EQ(VarTypeAsText(varInteger), "Integer");
  EXPECT_EQ(VarTypeAsText(varUString), "UnicodeString");
  EXPECT_EQ(VarTypeAsText(varString), "String");
  // The array flag prints as an "Array " prefix before the element type name.
  EXPECT_EQ(VarTypeAsText(varArray | varVariant), "Array Variant");
  EXPECT_EQ(VarTypeAsText(varLongWord), "LongWord");
}

// Empty and Null print as empty text, and booleans as words, unlike BoolToStr's "-1". Floats use
// FloatToStr's shortest form, with a float 0.1f printing "0.1". A date with a time uses the
// default short date and long time, while a date alone omits the time. Currency shows at most four
// decimals, so 12.34567 becomes 12.3457.
TEST(VariantText, VarToStr) {
  const struct {
    Variant v;
    const char* text;
  } rows[] = {{Variant(), ""},
              {Null(), ""},
              {Variant(true), "True"},
              {Variant(false), "False"},
              {Variant(42), "42"},
              {Variant(int64_t(-9000000000)), "-9000000000"},
              {Variant(uint64_t(18446744073709551615ull)), "18446744073709551615"},
              {Variant(-1.5), "-1.5"},
              {Variant(0.1 + 0.2), "0.30000000000000004"},
              {Variant(0.1f), "0.1"},
              {Variant(1e20), "1E20"},
              {Variant(TDateTime(EncodeDateTime(2024, 3, 5, 14, 7, 9, 45))), "3/5/2024 2:07:09 PM"},
              {Variant(TDateTime(EncodeDate(2024, 3, 5))), "3/5/2024"},
              {Variant::FromCurrency(12.34567), "12.3457"},
              {Variant::FromCurrency(-3), "-3"},
              {Variant("text \u00E9"), "text \u00E9"},
              {Variant::FromString("ansi", varString), "ansi"}};
  for (const auto& r : rows) EXPECT_EQ(VarToStr(r.v), r.text) << VarTypeAsText(VarType(r.v));
  // Error and array variants have no text form and throw.
  EXPECT_EQ(VariantErrorOf([] { VarToStr(VarAsError(31)); }),
            "Could not convert variant of type (Error) into type (UnicodeString)");
  EXPECT_EQ(VariantErrorOf([] { VarToStr(VarArrayOf({1})); }),
            "Could not convert variant of type (Array Variant) into type (UnicodeString)");
  // Null yields the default; a convertible value yields its own text.
  EXPECT_EQ(VarToStrDef(Null(), "def"), "def");
  EXPECT_EQ(VarToStrDef(Variant(1), "def"), "1");
}

TEST(VariantText, FollowsProcessSettings) {
  const TFormatSettings saved = FormatSettings();
  // There is no fixture here. EXPECT does not abort the test, so the restore at the end still
  // runs.
  FormatSettings().DecimalSeparator = ',';
  EXPECT_EQ(VarToStr(Variant(2.5)), "2,5");
  EXPECT_EQ(Variant("2,5").AsDouble(), 2.5);
  FormatSettings() = saved;
}

TEST(VariantConvert, ToCppTypes) {
  // Text parses as StrToInt does, with blanks and '$' hex, and true converts to -1.
  EXPECT_EQ(Variant("12").AsInteger(), 12);
  EXPECT_EQ(Variant(" $1F").AsInteger(), 31);
  EXPECT_EQ(Variant(true).AsInteger(), -1);
  // Floats round half to even: 2.5 gives 2 and 3.5 gives 4.
  EXPECT_EQ(Variant(2.5).AsInteger(), 2);  // half to even
  EXPECT_EQ(Variant(3.5).AsInteger(), 4);
  // Text with a fraction is accepted by AsInt64 and rounded, giving 2.
  EXPECT_EQ(Variant("1.5").AsInt64(), 2);
  // Empty converts to 0 but Null throws.
  EXPECT_EQ(Variant().AsInteger(), 0);
  EXPECT_EQ(Variant(uint32_t(4000000000u)).AsInt64(), 4000000000LL);
  EXPECT_EQ(Variant(int64_t(1) << 40).AsDouble(), 1099511627776.0);
  EXPECT_TRUE(Variant("true").AsBoolean());
  EXPECT_TRUE(Variant(5).AsBoolean());
  EXPECT_FALSE(Variant(0.0).AsBoolean());
  // Currency keeps four decimals, so 1.23456 comes back as 1.2346.
  EXPECT_EQ(Variant::FromCurrency(1.23456).AsDouble(), 1.2346);
  EXPECT_DOUBLE_EQ(Variant("3/5/2024").AsDateTime(), EncodeDate(2024, 3, 5));
  EXPECT_EQ(Variant(7).AsString(), "7");
  EXPECT_EQ(VariantErrorOf([] { Variant("abc").AsInteger(); }),
            "Could not convert variant of type (UnicodeString) into type (Integer)");
  EXPECT_EQ(VariantErrorOf([] { Null().AsInteger(); }),
            "Could not convert variant of type (Null) into type (Integer)");
  // 2^40 fits Int64 but not Integer, so AsInteger throws.
  EXPECT_EQ(VariantErrorOf([] { Variant(int64_t(1) << 40).AsInteger(); }),
            "Could not convert variant of type (Int64) into type (Integer)");
  EXPECT_EQ(VariantErrorOf([] { Null().AsDouble(); }),
            "Could not convert variant of type (Null) into type (Double)");
  EXPECT_EQ(VariantErrorOf([] { Variant("maybe").AsBoolean(); }),
            "Could not convert variant of type (UnicodeString) into type (Boolean)");
}

TEST(VariantConvert, VarAsType) {
  // VarAsType converts text to the requested type code.
  EXPECT_EQ(VarType(VarAsType(Variant("7"), varByte)), varByte);
  EXPECT_EQ(VarAsType(Variant("7"), varByte).AsInteger(), 7);
  EXPECT_EQ(VarAsType(Variant(1.5), varUString).AsString(), "1.5");
  EXPECT_EQ(VarType(VarAsType(Variant(1), varDouble)), varDouble);
  // The conversion range-checks: 300 is above the byte maximum 255, and -1 is negative for Word
  // and UInt64.
  EXPECT_THROW(VarAsType(Variant(300), varByte), EVariantError);
  EXPECT_THROW(VarAsType(Variant(-1), varWord), EVariantError);
  EXPECT_THROW(VarAsType(Variant(-1), varUInt64), EVariantError);
  EXPECT_THROW(VarAsType(Variant("x"), varDouble), EVariantError);
}

TEST(VariantCompare, Equality) {
  // Numbers compare by value across integer and float types, and strings compare case-sensitively.
  EXPECT_EQ(Variant(1), Variant(1.0));
  EXPECT_EQ(Variant(int8_t(5)), Variant(int64_t(5)));
  EXPECT_EQ(Variant("a"), Variant("a"));
  EXPECT_NE(Variant("a"), Variant("A"));
  EXPECT_NE(Variant(1), Variant(2));
  EXPECT_EQ(Null(), Null());
  EXPECT_EQ(Variant(), Variant());
  // Empty equals only Empty, not 0 or Null, and an error code equals only another error.
  EXPECT_NE(Variant(), Variant(0));
  EXPECT_NE(Null(), Variant());
  EXPECT_EQ(VarAsError(3), VarAsError(3));
  EXPECT_NE(VarAsError(3), Variant(3));
  EXPECT_EQ(Variant(uint64_t(18446744073709551615ull)), Variant(uint64_t(18446744073709551615ull)));
  // The maximum uint64 shares its bit pattern with -1 but is not equal to it.
  EXPECT_NE(Variant(uint64_t(18446744073709551615ull)), Variant(-1));
  // Arrays compare element by element.
  EXPECT_EQ(VarArrayOf({1, "a"}), VarArrayOf({1, "a"}));
  EXPECT_NE(VarArrayOf({1, "a"}), VarArrayOf({1, "b"}));
}

TEST(VariantArray, OneDimension) {
  // Bounds come as low/high pairs per dimension. The type code ORs the array flag 0x2000 with the
  // element type, so varInteger 3 gives 0x2003. Elements start as zero of that type.
  Variant a = VarArrayCreate({1, 3}, varInteger);
  EXPECT_TRUE(VarIsArray(a));
  EXPECT_EQ(VarType(a), 0x2003);
  EXPECT_EQ(VarArrayDimCount(a), 1);
  EXPECT_EQ(VarArrayLowBound(a, 1), 1);
  EXPECT_EQ(VarArrayHighBound(a, 1), 3);
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(VarType(VarArrayGet(a, {i})), varInteger);
    EXPECT_EQ(VarArrayGet(a, {i}).AsInteger(), 0);
  }
  // Put converts the value to the element type. Text that cannot convert, such as "x", throws.
  VarArrayPut(a, Variant("7"), {3});
  EXPECT_EQ(VarType(VarArrayGet(a, {3})), varInteger);  // converted to the element type
  EXPECT_EQ(VarArrayGet(a, {3}).AsInteger(), 7);
  EXPECT_EQ(VariantErrorOf([&] { VarArrayGet(a, {0}); }),
            "Variant or safe array index out of bounds");
  EXPECT_EQ(VariantErrorOf([&] { VarArrayGet(a, {4}); }),
            "Variant or safe array index out of bounds");
  // The index count must match the dimension count, and dimension numbers start at 1.
  EXPECT_EQ(VariantErrorOf([&] {
              VarArrayGet(a, {1, 1});
            }),
            "Variant or safe array index out of bounds");
  EXPECT_EQ(VariantErrorOf([&] { VarArrayLowBound(a, 2); }),
            "Variant or safe array index out of bounds");
  EXPECT_EQ(VariantErrorOf([&] { VarArrayHighBound(a, 0); }),
            "Variant or safe array index out of bounds");
  EXPECT_THROW(VarArrayPut(a, Variant("x"), {1}), EVariantError);

  // VarArrayOf builds a zero-based array of varVariant (0x200C) whose elements keep their own
  // types.
  const Variant v = VarArrayOf({1, "a", true});
  EXPECT_EQ(VarType(v), 0x200C);
  EXPECT_EQ(VarArrayLowBound(v, 1), 0);
  EXPECT_EQ(VarArrayHighBound(v, 1), 2);
  EXPECT_EQ(VarType(VarArrayGet(v, {1})), varUString);
  EXPECT_EQ(VarType(VarArrayGet(v, {2})), varBoolean);
}

TEST(VariantArray, EmptyAndBadBounds) {
  // Bounds 0 and -1 give one empty dimension.
  const Variant e = VarArrayCreate({0, -1}, varVariant);
  EXPECT_EQ(VarArrayDimCount(e), 1);
  EXPECT_EQ(VarArrayHighBound(e, 1), -1);
  EXPECT_THROW(VarArrayGet(e, {0}), EVariantError);
  EXPECT_EQ(VarArrayHighBound(VarArrayOf({}), 1), -1);
  // Rejected bounds: an odd number of values, none at all, a low above its high, and about 10^10
  // elements from two dimensions of 100001.
  EXPECT_THROW(VarArrayCreate({0, 1, 2}, varInteger), EVariantError);
  EXPECT_THROW(VarArrayCreate({}, varInteger), EVariantError);
  EXPECT_THROW(VarArrayCreate({5, 3}, varInteger), EVariantError);
  EXPECT_THROW(VarArrayCreate({0, 100000, 0, 100000}, varInteger), EVariantError);
  // A non-array reports zero dimensions but throws on bound queries.
  EXPECT_THROW(VarArrayLowBound(Variant(1), 1), EVariantError);
  EXPECT_EQ(VarArrayDimCount(Variant(1)), 0);
}

TEST(VariantArray, TwoDimensions) {
  Variant a = VarArrayCreate({0, 1, 1, 2}, varVariant);
  EXPECT_EQ(VarType(a), 0x200C);
  EXPECT_EQ(VarArrayDimCount(a), 2);
  EXPECT_EQ(VarArrayLowBound(a, 2), 1);
  EXPECT_EQ(VarArrayHighBound(a, 2), 2);
  EXPECT_TRUE(VarIsEmpty(VarArrayGet(a, {1, 2})));
  for (int i = 0; i <= 1; ++i)
    for (int j = 1; j <= 2; ++j) VarArrayPut(a, Variant(i * 10 + j), {i, j});
  for (int i = 0; i <= 1; ++i)
    for (int j = 1; j <= 2; ++j) EXPECT_EQ(VarArrayGet(a, {i, j}).AsInteger(), i * 10 + j);
  EXPECT_THROW(VarArrayGet(a, {2, 1}), EVariantError);
  EXPECT_THROW(VarArrayGet(a, {0, 0}), EVariantError);

  // Redim changes the high bound of the last dimension, keeping existing elements. New elements
  // start Empty, and shrinking drops the cut elements.
  VarArrayRedim(a, 3);
  EXPECT_EQ(VarArrayHighBound(a, 2), 3);
  EXPECT_EQ(VarArrayGet(a, {1, 2}).AsInteger(), 12);
  EXPECT_TRUE(VarIsEmpty(VarArrayGet(a, {1, 3})));
  VarArrayRedim(a, 1);
  EXPECT_EQ(VarArrayGet(a, {1, 1}).AsInteger(), 11);
  EXPECT_THROW(VarArrayGet(a, {1, 2}), EVariantError);
}

TEST(VariantArray, ThreeDimensionsAndCopies) {
  // 2 × 3 × 3 = 18 double elements; the integers put into them come back converted to double.
  Variant a = VarArrayCreate({0, 1, 0, 2, -1, 1}, varDouble);
  EXPECT_EQ(VarType(a), 0x2005);
  EXPECT_EQ(VarArrayDimCount(a), 3);
  EXPECT_EQ(VarArrayLowBound(a, 3), -1);
  EXPECT_EQ(VarArrayHighBound(a, 3), 1);
  for (int i = 0; i <= 1; ++i)
    for (int j = 0; j <= 2; ++j)
      for (int k = -1; k <= 1; ++k) VarArrayPut(a, Variant(i * 100 + j * 10 + k), {i, j, k});
  for (int i = 0; i <= 1; ++i)
    for (int j = 0; j <= 2; ++j)
      for (int k = -1; k <= 1; ++k) {
        const Variant e = VarArrayGet(a, {i, j, k});
        EXPECT_EQ(VarType(e), varDouble);
        EXPECT_EQ(e.AsDouble(), i * 100 + j * 10 + k);
      }
  // Variants are values: a copy has an array of its own.
  Variant b = a;
  VarArrayPut(b, Variant(-5.0), {0, 0, 0});
  EXPECT_EQ(VarArrayGet(a, {0, 0, 0}).AsDouble(), 0.0);
  EXPECT_EQ(VarArrayGet(b, {0, 0, 0}).AsDouble(), -5.0);
  // After the move, c holds b's data and b is not used again.
  Variant c = std::move(b);
  EXPECT_EQ(VarArrayGet(c, {0, 0, 0}).AsDouble(), -5.0);
  c = a;
  EXPECT_EQ(c, a);
  // Arrays nest as elements of variant arrays.
  Variant outer = VarArrayOf({a, Variant(1)});
  // An array element keeps its own three dimensions.
  EXPECT_EQ(VarArrayDimCount(VarArrayGet(outer, {0})), 3);
}

TEST(VariantTypeInfo, IsTheSystemVariant) {
  const TTypeInfo* t = TypeInfo<Variant>();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->Kind, tkVariant);
  EXPECT_EQ(t->Name, "Variant");
  EXPECT_EQ(t->UnitName, "System");
  // Every call returns the same pointer, describing a tkVariant type named Variant in unit System.
  EXPECT_EQ(TypeInfo<Variant>(), t);
}
