/*
 * Parses the test bench's script text into a vector of TScriptCommand, one command for each line
 * that is neither blank nor a '#' comment. The small helpers Trim, Word, ToInt and ToFloat consume
 * the line from left to right, and each verb branch fills only the fields that command uses. The
 * first malformed line stops parsing by throwing EScriptError with the file name and the 1-based
 * line number. Nothing is executed here: running the commands is left to the caller.
 */
#include "app/qscript.h"

#include <charconv>
#include <limits>

namespace quillon {

namespace {

// '\r' counts as blank, so a file with CRLF line endings loses the '\r' when each line is trimmed.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// The next blank-separated word; s keeps the rest.
std::string_view Word(std::string_view& s) {
  // For example, s = "  click btn 3" returns "click" and leaves s as "btn 3". An all-blank s
  // returns an empty view, which the callers treat as a missing argument.
  s = Trim(s);
  size_t n = 0;
  while (n < s.size() && !IsBlank(s[n])) ++n;
  std::string_view w = s.substr(0, n);
  s = Trim(s.substr(n));
  return w;
}

// Both bounds are inclusive, and the whole text must be digits with an optional '-'. A leading
// '+', trailing characters or a value outside [lo, hi] all fail. For example, "-1" with lo = 0
// fails, and out is left untouched.
bool ToInt(std::string_view s, int& out, int lo, int hi) {
  if (s.empty()) return false;
  long long v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size() || v < lo || v > hi) return false;
  out = static_cast<int>(v);
  return true;
}

// The negated range test also rejects NaN, because every comparison with NaN is false. "inf"
// parses but falls outside ±1e6.
bool ToFloat(std::string_view s, float& out) {
  if (s.empty()) return false;
  double v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size() || !(v >= -1e6 && v <= 1e6)) return false;
  out = static_cast<float>(v);
  return true;
}

}  // namespace

// Matching is exact and case-sensitive, so "a" and "return" are rejected while "A" and "Return"
// are accepted.
bool IsScriptKeyName(std::string_view Name) {
  static constexpr std::string_view kNames[] = {"Return", "Escape", "Tab",  "Back",
                                                "Delete", "Space",  "Left", "Right",
                                                "Up",     "Down",   "Home", "End"};
  for (std::string_view n : kNames)
    if (n == Name) return true;
  return Name.size() == 1 &&
         ((Name[0] >= 'A' && Name[0] <= 'Z') || (Name[0] >= '0' && Name[0] <= '9'));
}

std::vector<TScriptCommand> ParseScript(std::string_view text, const std::string& fileName) {
  std::vector<TScriptCommand> out;
  int lineNo = 0;
  while (!text.empty()) {
    size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    // The counter goes up for every physical line, skipped ones included, so the reported line
    // number matches the line in the file.
    ++lineNo;
    line = Trim(line);
    if (line.empty() || line.front() == '#') continue;
    // fail always throws, so no statement after a failing check in the same branch runs.
    auto fail = [&](const std::string& m) { throw EScriptError(fileName, lineNo, m); };

    std::string_view rest = line;
    std::string verb(Word(rest));
    TScriptCommand c;
    c.Line = lineNo;
    if (verb == "click") {
      std::string_view target = Word(rest);
      // Coordinates are optional, but if any text follows the target there must be exactly two
      // valid numbers. "click btn 5" fails because y is empty.
      if (!rest.empty()) {
        std::string_view x = Word(rest), y = Word(rest);
        if (!rest.empty() || !ToFloat(x, c.X) || !ToFloat(y, c.Y))
          fail("usage: click NAME or click NAME[i], then X Y if not at the centre");
        c.HasPoint = true;
      }
      if (target.empty()) fail("usage: click NAME or click NAME[i]");
      c.Op = TScriptOp::Click;
      // The index is the text between '[' and the final ']'. For "btn[2]", br = 3, the length is 6
      // - 3 - 2 = 1, giving "2", so Child = 2 and Name = "btn". "btn[]" and "[2]" fail.
      size_t br = target.find('[');
      if (br != std::string_view::npos) {
        if (target.back() != ']' || br == 0 ||
            !ToInt(target.substr(br + 1, target.size() - br - 2), c.Child, 0,
                   std::numeric_limits<int>::max()))
          fail("bad child index in '" + std::string(target) + "'");
        target = target.substr(0, br);
      }
      c.Name = target;
    } else if (verb == "pick") {
      c.Op = TScriptOp::Pick;
      c.Name = Word(rest);
      c.Value = rest;
      if (c.Name.empty() || c.Value.empty()) fail("usage: pick NAME TEXT");
    } else if (verb == "check") {
      c.Op = TScriptOp::Check;
      c.Name = Word(rest);
      std::string_view v = Word(rest);
      if (c.Name.empty() || !rest.empty() || (v != "on" && v != "off"))
        fail("usage: check NAME on|off");
      c.On = v == "on";
    } else if (verb == "inspect") {
      c.Op = TScriptOp::Inspect;
      c.Name = Word(rest);
      c.Value = rest;
      if (c.Name.empty()) fail("usage: inspect PROPERTY VALUE");
    } else if (verb == "edit") {
      c.Op = TScriptOp::Edit;
      c.Name = Word(rest);
      if (c.Name.empty() || !rest.empty()) fail("usage: edit PROPERTY");
    } else if (verb == "key") {
      c.Op = TScriptOp::Key;
      std::string_view k = Word(rest);
      if (k.empty() || !rest.empty()) fail("usage: key [Shift+][Ctrl+][Alt+]KEY");
      // Modifier prefixes may come in any order and may repeat, so "Ctrl+Shift+A" sets both flags.
      // "Shift+" alone leaves an empty key, which IsScriptKeyName rejects.
      for (;;) {
        if (k.starts_with("Shift+")) {
          c.Shift = true, k.remove_prefix(6);
        } else if (k.starts_with("Ctrl+")) {
          c.Ctrl = true, k.remove_prefix(5);
        } else if (k.starts_with("Alt+")) {
          c.Alt = true, k.remove_prefix(4);
        } else {
          break;
        }
      }
      if (!IsScriptKeyName(k)) fail("unknown key '" + std::string(k) + "'");
      c.Name = k;
    } else if (verb == "type") {
      c.Op = TScriptOp::Type;
      c.Value = rest;
      if (c.Value.empty()) fail("usage: type TEXT");
    } else if (verb == "wheel") {
      c.Op = TScriptOp::Wheel;
      c.Name = Word(rest);
      std::string_view n = Word(rest);
      if (c.Name.empty() || !rest.empty() || !ToInt(n, c.Notches, -1000, 1000) || c.Notches == 0)
        fail("usage: wheel NAME N (notches, -1000 to 1000, not 0; below 0 scrolls down)");
    } else if (verb == "drag") {
      c.Op = TScriptOp::Drag;
      c.Name = Word(rest);
      std::string_view x1 = Word(rest), y1 = Word(rest), x2 = Word(rest), y2 = Word(rest);
      if (c.Name.empty() || !rest.empty() || !ToFloat(x1, c.X) || !ToFloat(y1, c.Y) ||
          !ToFloat(x2, c.X2) || !ToFloat(y2, c.Y2))
        fail("usage: drag NAME X1 Y1 X2 Y2");
      c.HasPoint = true;
    } else if (verb == "resize") {
      c.Op = TScriptOp::Resize;
      std::string_view w = Word(rest), h = Word(rest);
      if (!rest.empty() || !ToInt(w, c.W, 1, 16384) || !ToInt(h, c.H, 1, 16384))
        fail("usage: resize W H (1 to 16384)");
    } else if (verb == "shot" || verb == "dump" || verb == "save" || verb == "load") {
      c.Op = verb == "shot"   ? TScriptOp::Shot
             : verb == "dump" ? TScriptOp::Dump
             : verb == "save" ? TScriptOp::Save
                              : TScriptOp::Load;
      // The file name is the rest of the line after trimming, so it may contain spaces.
      c.Name = rest;
      if (c.Name.empty()) fail("usage: " + verb + " FILE");
    } else {
      fail("unknown command '" + verb + "'");
    }
    out.push_back(std::move(c));
  }
  return out;
}

}  // namespace quillon
