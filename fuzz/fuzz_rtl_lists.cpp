// String list parsers: comma text, strict delimited text, text with line breaks,
// name=value lookups, and the byte-order-mark decoding of file text. The
// first byte picks the parser; the rest is the input. Round trips that must
// hold trap.
#include <cstdint>
#include <string>

#include "rtl/files.h"
#include "rtl/stream.h"
#include "rtl/stringlist.h"
#include "rtl/utf16.h"

using namespace rtl;

static void Check(bool ok) {
  if (!ok) __builtin_trap();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t mode = data[0];
  const std::string s(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (mode % 4) {
    case 0: {
      // Splitting then joining then splitting gives the same entries: comma
      // text, or delimited text with a strict delimiter.
      TStringList a, b;
      if (mode & 0x80) {
        a.SetStrictDelimiter(true);
        b.SetStrictDelimiter(true);
        a.SetDelimitedText(s);
        b.SetDelimitedText(a.DelimitedText());
      } else {
        a.SetCommaText(s);
        b.SetCommaText(a.CommaText());
      }
      Check(b.Equals(&a));
      break;
    }
    case 1: {
      TStringList a, b;
      a.SetText(s);
      b.SetText(a.Text());
      Check(b.Equals(&a));
      for (const std::string& line : a) Check(line.find_first_of("\r\n") == std::string::npos);
      break;
    }
    case 2: {
      TStringList a;
      a.SetText(s);
      for (int i = 0; i < a.Count(); ++i) {
        std::string name = a.Names(i);
        if (!name.empty()) Check(a.IndexOfName(name) <= i);
        (void)a.ValueFromIndex(i);
      }
      a.SetCaseSensitive(mode & 0x80);
      a.SetSorted(true);
      // The comparers promise a consistent order for valid UTF-8 only.
      if (IsValidUtf8(s))
        for (int i = 1; i < a.Count(); ++i) Check(a.CompareStrings(a[i - 1], a[i]) <= 0);
      break;
    }
    case 3: {
      std::string text = DecodeText(s);
      bool bom16 = s.size() >= 2 && ((uint8_t(s[0]) == 0xFF && uint8_t(s[1]) == 0xFE) ||
                                     (uint8_t(s[0]) == 0xFE && uint8_t(s[1]) == 0xFF));
      if (bom16) Check(IsValidUtf8(text));
      TStringStream stream(s);
      TStringList l;
      l.LoadFromStream(&stream);
      break;
    }
  }
  return 0;
}
