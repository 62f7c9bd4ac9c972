// The pack's markup parsers: HTML text to Pango markup, hexadecimal text and
// entity unescaping. The first byte picks the parser. Whatever the input, the
// Pango markup must parse and render exactly the plain text of the runs.
#include <pango/pango.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "pack/htmlmarkup.h"
#include "pack/utils.h"
#include "rtl/exceptions.h"

static void Check(bool ok) {
  if (!ok) __builtin_trap();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t mode = data[0];
  const std::string s(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (mode % 3) {
    case 0: {
      pack::THtmlDocument doc = pack::ParseHtmlText(s, 1 + mode % 40);
      std::string markup = doc.PangoMarkup();
      char* text = nullptr;
      bool ok = pango_parse_markup(markup.c_str(), static_cast<int>(markup.size()), 0, nullptr,
                                   &text, nullptr, nullptr);
      Check(ok);
      Check(doc.PlainText() == text);
      g_free(text);
      break;
    }
    case 1: {
      try {
        rtl::TBytes b = pack::HexToBytes(s);
        Check(b.size() * 2 == s.size());
        std::string back = pack::BytesToHex(b);
        Check(strcasecmp(back.c_str(), s.c_str()) == 0 || s.find('\0') != std::string::npos);
      } catch (const rtl::EConvertError&) {
      }
      break;
    }
    case 2: {
      Check(pack::UnescapeMarkup(pack::EscapeMarkup(s)) == s);
      (void)pack::UnescapeMarkup(s);
      break;
    }
  }
  return 0;
}
