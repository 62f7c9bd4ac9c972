/*
 * Turns the HTML subset into a list of styled runs and renders those runs as Pango markup.
 * ParseHtmlText scans the input once. ParseTag and ParseEntity accept only well-formed tags and
 * entities, and any '<' or '&' they reject stays in the text as a character. A stack of open
 * elements records the style in effect before each element, so closing one restores that style.
 * Sanitize filters every code point that reaches a run. PangoMarkup then emits one span per run
 * and escapes the run's text.
 */
#include "pack/htmlmarkup.h"

#include "rtl/utf16.h"
#include <algorithm>
#include <cmath>
#include <cstdio>

namespace pack {

namespace {

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Compares without regard to case for ASCII letters only; other bytes must match exactly.
bool IEquals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  return true;
}

bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

using rtl::AppendUtf8;
using rtl::DecodeUtf8;

constexpr uint32_t kReplacement = 0xFFFD;

// A code point that may appear in Pango markup text.
uint32_t Sanitize(uint32_t cp) {
  // Returns 0 for a code point to drop and U+FFFD for surrogates, values above U+10FFFF and
  // U+FFFE/U+FFFF. A lone CR becomes LF.
  if (cp == '\t' || cp == '\n') return cp;
  if (cp == '\r') return '\n';
  if (cp < 0x20) return 0;  // dropped
  if (cp >= 0xD800 && cp <= 0xDFFF) return kReplacement;
  if (cp > 0x10FFFF) return kReplacement;
  if (cp == 0xFFFE || cp == 0xFFFF) return kReplacement;
  return cp;
}

struct TNamedEntity {
  const char* name;
  uint32_t cp;
};
// Names are compared with their case, so "auml" and "Auml" give different letters and "AMP" is not
// an entity.
constexpr TNamedEntity kEntities[] = {
    {"amp", '&'},       {"lt", '<'},       {"gt", '>'},       {"quot", '"'},     {"apos", '\''},
    {"nbsp", 0xA0},     {"copy", 0xA9},    {"reg", 0xAE},     {"trade", 0x2122}, {"euro", 0x20AC},
    {"pound", 0xA3},    {"yen", 0xA5},     {"cent", 0xA2},    {"sect", 0xA7},    {"deg", 0xB0},
    {"plusmn", 0xB1},   {"times", 0xD7},   {"divide", 0xF7},  {"middot", 0xB7},  {"bull", 0x2022},
    {"hellip", 0x2026}, {"ndash", 0x2013}, {"mdash", 0x2014}, {"lsquo", 0x2018}, {"rsquo", 0x2019},
    {"ldquo", 0x201C},  {"rdquo", 0x201D}, {"laquo", 0xAB},   {"raquo", 0xBB},   {"para", 0xB6},
    {"micro", 0xB5},    {"auml", 0xE4},    {"ouml", 0xF6},    {"uuml", 0xFC},    {"Auml", 0xC4},
    {"Ouml", 0xD6},     {"Uuml", 0xDC},    {"szlig", 0xDF},   {"eacute", 0xE9},  {"egrave", 0xE8},
    {"agrave", 0xE0},   {"ccedil", 0xE7},  {"larr", 0x2190},  {"rarr", 0x2192},  {"uarr", 0x2191},
    {"darr", 0x2193},
};

// An entity at s[i] == '&'; on success appends the character and advances i.
bool ParseEntity(std::string_view s, size_t& i, std::string& out) {
  // On any failure i is left unchanged and nothing is appended, so the caller treats the '&' as an
  // ordinary character.
  size_t j = i + 1;
  constexpr size_t kMaxLen = 10;
  if (j < s.size() && s[j] == '#') {
    ++j;
    bool hex = j < s.size() && (s[j] == 'x' || s[j] == 'X');
    if (hex) ++j;
    size_t start = j;
    // Ten digits in base 16 stay below 2^40, so this cannot overflow. The digit limit also stops
    // the loop, after which a missing ';' rejects the entity.
    uint64_t v = 0;
    while (j < s.size() && j - start < kMaxLen) {
      int d = hex ? HexDigit(s[j]) : (IsDigit(s[j]) ? s[j] - '0' : -1);
      if (d < 0) break;
      v = v * (hex ? 16 : 10) + static_cast<uint64_t>(d);
      ++j;
    }
    // Requires at least one digit and a closing ';'; for example "&#;" and "&#12" stay literal.
    if (j == start || j >= s.size() || s[j] != ';') return false;
    // "&#x41;" gives 0x41 ('A'). Zero or an out-of-range value gives U+FFFD. A control value such
    // as "&#1;" is consumed but appends nothing.
    uint32_t cp = v > 0x10FFFF ? kReplacement : static_cast<uint32_t>(v);
    if (cp == 0) cp = kReplacement;
    cp = Sanitize(cp);
    if (cp != 0) AppendUtf8(out, cp);
    i = j + 1;
    return true;
  }
  size_t start = j;
  while (j < s.size() && j - start <= kMaxLen && (IsAlpha(s[j]) || IsDigit(s[j]))) ++j;
  // Names may run to 11 letters or digits before the ';'. An unknown name such as "&foo;" returns
  // false and stays literal.
  if (j == start || j >= s.size() || s[j] != ';') return false;
  std::string_view name = s.substr(start, j - start);
  for (const auto& e : kEntities) {
    if (name == e.name) {
      AppendUtf8(out, e.cp);
      i = j + 1;
      return true;
    }
  }
  return false;
}

// Attribute text with entities decoded; tabs and line breaks become blanks,
// as markup attribute values normalise them.
std::string DecodeText(std::string_view s) {
  std::string out;
  size_t i = 0;
  while (i < s.size()) {
    // Entities are decoded before line breaks are blanked, so "&#10;" in an attribute also ends up
    // as a space.
    if (s[i] == '&' && ParseEntity(s, i, out)) continue;
    uint32_t cp = Sanitize(DecodeUtf8(s, i));
    if (cp != 0) AppendUtf8(out, cp);
  }
  for (char& c : out)
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  return out;
}

struct TAttr {
  std::string name;  // lower case
  std::string value;
};

struct TTag {
  bool closing = false;
  bool selfClosing = false;
  std::string name;  // lower case
  std::vector<TAttr> attrs;
  // Where the caller resumes scanning when the tag is accepted.
  size_t end = 0;  // index after '>'
};

// A tag starting at s[i] == '<', or nothing when the text there is not a
// well-formed tag.
std::optional<TTag> ParseTag(std::string_view s, size_t i) {
  TTag t;
  size_t j = i + 1;
  if (j < s.size() && s[j] == '/') {
    t.closing = true;
    ++j;
  }
  size_t ns = j;
  while (j < s.size() && (IsAlpha(s[j]) || (j > ns && IsDigit(s[j])))) t.name += AsciiLower(s[j++]);
  if (t.name.empty()) return std::nullopt;
  for (;;) {
    while (j < s.size() && IsSpace(s[j])) ++j;
    // Input that ends inside a tag rejects it, so an unclosed '<' is shown as text.
    if (j >= s.size()) return std::nullopt;
    char c = s[j];
    if (c == '>') {
      t.end = j + 1;
      return t;
    }
    if (c == '/') {
      if (j + 1 < s.size() && s[j + 1] == '>') {
        t.selfClosing = true;
        t.end = j + 2;
        return t;
      }
      return std::nullopt;
    }
    // A closing tag may not carry attributes; "</b x>" is rejected.
    if (t.closing) return std::nullopt;
    if (!IsAlpha(c)) return std::nullopt;
    TAttr a;
    while (j < s.size() && (IsAlpha(s[j]) || IsDigit(s[j]) || s[j] == '-' || s[j] == '_'))
      a.name += AsciiLower(s[j++]);
    while (j < s.size() && IsSpace(s[j])) ++j;
    if (j < s.size() && s[j] == '=') {
      ++j;
      while (j < s.size() && IsSpace(s[j])) ++j;
      if (j >= s.size()) return std::nullopt;
      if (s[j] == '"' || s[j] == '\'') {
        char q = s[j++];
        size_t vs = j;
        while (j < s.size() && s[j] != q) {
          // A '<' inside a quoted value rejects the whole tag rather than letting the value
          // swallow the next tag.
          if (s[j] == '<') return std::nullopt;
          ++j;
        }
        if (j >= s.size()) return std::nullopt;
        a.value = DecodeText(s.substr(vs, j - vs));
        ++j;
      } else {
        size_t vs = j;
        while (j < s.size() && !IsSpace(s[j]) && s[j] != '>' && s[j] != '<' && s[j] != '"' &&
               s[j] != '\'')
          ++j;
        // "=" followed directly by '>' or a quote has no value and rejects the tag.
        if (j == vs) return std::nullopt;
        // "/>" after an unquoted value closes the tag
        if (j < s.size() && s[j] == '>' && j > vs && s[j - 1] == '/') --j;
        // For "<font color=red/>" the scan stops at '>', steps back onto the '/', stores "red",
        // and the next pass sees "/>" and marks the tag self-closing.
        a.value = DecodeText(s.substr(vs, j - vs));
      }
    }
    t.attrs.push_back(std::move(a));
  }
}

enum class TTagKind { Unknown, Bold, Italic, Underline, Strike, Sub, Sup, Font, Break };

TTagKind KindOf(const std::string& name) {
  if (name == "b" || name == "strong") return TTagKind::Bold;
  if (name == "i" || name == "em") return TTagKind::Italic;
  if (name == "u") return TTagKind::Underline;
  if (name == "s" || name == "strike" || name == "del") return TTagKind::Strike;
  if (name == "sub") return TTagKind::Sub;
  if (name == "sup") return TTagKind::Sup;
  if (name == "font") return TTagKind::Font;
  if (name == "br") return TTagKind::Break;
  return TTagKind::Unknown;
}

constexpr double kMinSize = 1, kMaxSize = 500;

// Returns nullopt for text that is not a number. A leading sign makes the value relative to
// current: "+2" with current 12 gives 14, and "-20" gives -8, clamped to 1. At most six integer
// digits are accepted, so a seventh digit rejects the value. An optional "pt" suffix in any case
// is allowed.
std::optional<double> ParseSize(std::string_view v, double current) {
  size_t i = 0;
  int sign = 0;
  if (i < v.size() && (v[i] == '+' || v[i] == '-')) sign = v[i++] == '+' ? 1 : -1;
  double n = 0;
  size_t digits = 0;
  while (i < v.size() && IsDigit(v[i]) && digits < 6) n = n * 10 + (v[i++] - '0'), ++digits;
  if (i < v.size() && v[i] == '.') {
    ++i;
    double f = 0.1;
    while (i < v.size() && IsDigit(v[i])) n += (v[i++] - '0') * f, f /= 10, ++digits;
  }
  // Fraction digits count too, so ".5" is accepted (then clamped to 1) but "." and "pt" alone are
  // not.
  if (digits == 0) return std::nullopt;
  if (i + 2 == v.size() && IEquals(v.substr(i), "pt")) i += 2;
  if (i != v.size()) return std::nullopt;
  double r = sign == 0 ? n : current + sign * n;
  return std::clamp(r, kMinSize, kMaxSize);
}

struct TOpen {
  TTagKind kind;
  std::string name;
  // The style in effect before the element opened, restored when it closes.
  THtmlStyle before;
};

}  // namespace

std::optional<rtl::TAlphaColor> ParseHtmlColor(std::string_view s) {
  while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
  // A "#" value must be hex; it never falls through to the colour names.
  bool hash = !s.empty() && s.front() == '#';
  std::string_view h = hash ? s.substr(1) : s;
  bool allHex =
      !h.empty() && std::all_of(h.begin(), h.end(), [](char c) { return HexDigit(c) >= 0; });
  // The three-digit short form needs the '#', because a bare "abc" could be a name. Six and eight
  // digits are accepted with or without it.
  if (allHex && (h.size() == 3 || h.size() == 6 || h.size() == 8) && (hash || h.size() != 3)) {
    uint32_t v = 0;
    for (char c : h) v = v * 16 + static_cast<uint32_t>(HexDigit(c));
    if (h.size() == 3) {
      // Each nibble is doubled: "#f80" gives 0xFF, 0x88 and 0x00, i.e. 0xFFFF8800.
      uint32_t r = (v >> 8) & 0xF, g = (v >> 4) & 0xF, b = v & 0xF;
      return rtl::TAlphaColor(0xFF000000u | (r * 0x11) << 16 | (g * 0x11) << 8 | (b * 0x11));
    }
    if (h.size() == 6) return rtl::TAlphaColor(0xFF000000u | v);
    // Eight digits are taken as AARRGGBB unchanged.
    return rtl::TAlphaColor(v);
  }
  static constexpr struct {
    const char* name;
    uint32_t argb;
  } kNames[] = {
      {"black", 0xFF000000},     {"white", 0xFFFFFFFF},     {"red", 0xFFFF0000},
      {"green", 0xFF008000},     {"lime", 0xFF00FF00},      {"blue", 0xFF0000FF},
      {"yellow", 0xFFFFFF00},    {"cyan", 0xFF00FFFF},      {"aqua", 0xFF00FFFF},
      {"magenta", 0xFFFF00FF},   {"fuchsia", 0xFFFF00FF},   {"gray", 0xFF808080},
      {"grey", 0xFF808080},      {"silver", 0xFFC0C0C0},    {"maroon", 0xFF800000},
      {"olive", 0xFF808000},     {"navy", 0xFF000080},      {"purple", 0xFF800080},
      {"teal", 0xFF008080},      {"orange", 0xFFFFA500},    {"brown", 0xFFA52A2A},
      {"pink", 0xFFFFC0CB},      {"gold", 0xFFFFD700},      {"lightgray", 0xFFD3D3D3},
      {"lightgrey", 0xFFD3D3D3}, {"darkgray", 0xFFA9A9A9},  {"darkgrey", 0xFFA9A9A9},
      {"lightblue", 0xFFADD8E6}, {"cadetblue", 0xFF5F9EA0}, {"transparent", 0x00000000},
  };
  if (hash) return std::nullopt;
  for (const auto& n : kNames)
    if (IEquals(s, n.name)) return rtl::TAlphaColor(n.argb);
  return std::nullopt;
}

THtmlDocument ParseHtmlText(std::string_view html, double baseSize) {
  // A zero or negative base size falls back to 12 for resolving relative font sizes.
  if (baseSize <= 0) baseSize = 12;
  THtmlDocument doc;
  THtmlStyle style;
  std::string text;
  std::vector<TOpen> stack;

  // Appends pending text to the last run when its style is unchanged, so consecutive text with
  // equal style forms one run.
  auto flush = [&] {
    if (text.empty()) return;
    if (!doc.Runs.empty() && doc.Runs.back().Style == style)
      doc.Runs.back().Text += text;
    else
      doc.Runs.push_back({std::move(text), style});
    text.clear();
  };
  // Pending text is flushed only on a real style change. An element that changes nothing, such as
  // <b> inside <b>, does not split the run.
  auto setStyle = [&](const THtmlStyle& s) {
    if (s == style) return;
    flush();
    style = s;
  };

  size_t i = 0;
  while (i < html.size()) {
    char c = html[i];
    if (c == '<') {
      std::optional<TTag> tag = ParseTag(html, i);
      TTagKind kind = tag ? KindOf(tag->name) : TTagKind::Unknown;
      bool handled = false;
      // <br>, <br/> and <br /> each give a line feed; "</br>" is not handled and stays literal.
      if (tag && kind == TTagKind::Break && !tag->closing) {
        text += '\n';
        handled = true;
      } else if (tag && kind != TTagKind::Unknown && kind != TTagKind::Break && !tag->selfClosing) {
        if (!tag->closing) {
          THtmlStyle s = style;
          switch (kind) {
            case TTagKind::Bold:
              s.Bold = true;
              break;
            case TTagKind::Italic:
              s.Italic = true;
              break;
            case TTagKind::Underline:
              s.Underline = true;
              break;
            case TTagKind::Strike:
              s.Strike = true;
              break;
            case TTagKind::Sub:
              s.Script = 1;
              break;
            case TTagKind::Sup:
              s.Script = 2;
              break;
            case TTagKind::Font:
              for (const TAttr& a : tag->attrs) {
                if (a.name == "color") {
                  if (auto col = ParseHtmlColor(a.value)) s.Color = *col;
                } else if (a.name == "size") {
                  // A relative size builds on the size already set by an enclosing <font>,
                  // otherwise on baseSize. An invalid colour or size leaves the inherited value,
                  // and a repeated attribute overrides the earlier one.
                  if (auto sz = ParseSize(a.value, s.Size > 0 ? s.Size : baseSize)) s.Size = *sz;
                } else if (a.name == "face") {
                  s.Face = a.value;
                }
              }
              break;
            default:
              break;
          }
          // Every opening element is pushed, even one that changes nothing, so its closing tag
          // still finds a match.
          stack.push_back({kind, tag->name, style});
          setStyle(s);
          handled = true;
        } else {
          // Close the innermost open element of that name and what it holds.
          auto it = std::find_if(stack.rbegin(), stack.rend(),
                                 [&](const TOpen& o) { return o.name == tag->name; });
          if (it != stack.rend()) {
            size_t idx = static_cast<size_t>(stack.rend() - it) - 1;
            THtmlStyle s = stack[idx].before;
            // Drops the matched element and all elements opened inside it. In "<b><i>a</b>b</i>",
            // the </b> closes both, "b" is plain, and the later "</i>" finds no match and stays
            // literal.
            stack.resize(idx);
            setStyle(s);
            handled = true;
          }
        }
      }
      if (handled) {
        i = tag->end;
        continue;
      }
      // Only the '<' is consumed; the rest of a rejected tag is scanned again as ordinary text,
      // entities included.
      text += '<';
      ++i;
      continue;
    }
    if (c == '&' && ParseEntity(html, i, text)) continue;
    if (c == '\r') {
      // Line ends as in markup: CR LF and a lone CR are one line feed.
      text += '\n';
      i += (i + 1 < html.size() && html[i + 1] == '\n') ? 2 : 1;
      continue;
    }
    // LF and every other character pass through Sanitize here; a dropped code point is still
    // consumed.
    uint32_t cp = Sanitize(DecodeUtf8(html, i));
    if (cp != 0) AppendUtf8(text, cp);
  }
  // Elements left open at the end simply keep their style up to the end of the text.
  flush();
  return doc;
}

std::string THtmlDocument::PlainText() const {
  std::string r;
  for (const auto& run : Runs) r += run.Text;
  return r;
}

namespace {
// Escapes the five markup-special characters; bytes of multi-byte UTF-8 sequences are never among
// them and pass unchanged.
void AppendEscaped(std::string& out, std::string_view s) {
  for (char c : s) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      default:
        out += c;
    }
  }
}
}  // namespace

// Each run becomes a span carrying only the attributes its style sets. A run with the default
// style is emitted as escaped text with no span.
std::string THtmlDocument::PangoMarkup(double sizeScale) const {
  std::string out;
  char buf[64];
  for (const auto& run : Runs) {
    const THtmlStyle& s = run.Style;
    std::string attrs;
    if (s.Bold) attrs += " weight=\"bold\"";
    if (s.Italic) attrs += " style=\"italic\"";
    if (s.Underline) attrs += " underline=\"single\"";
    if (s.Strike) attrs += " strikethrough=\"true\"";
    if (s.Script == 1) attrs += " baseline_shift=\"subscript\" font_scale=\"subscript\"";
    if (s.Script == 2) attrs += " baseline_shift=\"superscript\" font_scale=\"superscript\"";
    if (s.Color) {
      uint32_t v = *s.Color;
      // Only the low 24 bits go into foreground; alpha is emitted separately.
      std::snprintf(buf, sizeof buf, " foreground=\"#%06X\"", v & 0xFFFFFFu);
      attrs += buf;
      uint32_t a = v >> 24;
      if (a != 0xFF) {
        // Multiplying by 257 widens the 8-bit alpha to 16 bits (0x80 becomes 32896). The max keeps
        // a fully transparent colour at 1 rather than 0.
        std::snprintf(buf, sizeof buf, " fgalpha=\"%u\"", std::max<uint32_t>(1, a * 257));
        attrs += buf;
      }
    }
    if (s.Size > 0) {
      // A size of 14 with the default scale of 1024 gives size="14336". The max(1, …) keeps a very
      // small product from rounding to 0.
      long units = std::lround(s.Size * sizeScale);
      std::snprintf(buf, sizeof buf, " size=\"%ld\"", std::max(1L, units));
      attrs += buf;
    }
    if (!s.Face.empty()) {
      attrs += " font_family=\"";
      // The face is escaped because it sits inside a quoted attribute value.
      AppendEscaped(attrs, s.Face);
      attrs += '"';
    }
    if (attrs.empty()) {
      AppendEscaped(out, run.Text);
    } else {
      out += "<span";
      out += attrs;
      out += '>';
      AppendEscaped(out, run.Text);
      out += "</span>";
    }
  }
  return out;
}

}  // namespace pack
