/*
 * Tests the HTML-like text parser that turns captions into styled runs and Pango markup. Each case
 * checks the parsed runs or plain text, then feeds the generated markup to Pango and compares the
 * text and bold ranges Pango reports. The parser's view and the rendered result must therefore
 * agree. Malformed tags, unknown tags, bad entities and arbitrary bytes must come out as literal
 * text and still give markup Pango accepts.
 */
#include <gtest/gtest.h>
#include <pango/pango.h>

#include "pack/htmlmarkup.h"

namespace {

using pack::ParseHtmlText;

// Pango accepts the markup and renders exactly this plain text.
std::string PangoText(const std::string& markup) {
  char* text = nullptr;
  GError* err = nullptr;
  // An accelerator marker of zero means no character is treated as an accelerator; only the text
  // and the error are kept.
  bool ok = pango_parse_markup(markup.c_str(), static_cast<int>(markup.size()), 0, nullptr, &text,
                               nullptr, &err);
  // A failed parse returns text starting with PANGO ERROR, so comparisons fail and show the
  // message.
  std::string r = ok ? text : std::string("PANGO ERROR: ") + (err ? err->message : "?");
  g_free(text);
  if (err) g_error_free(err);
  return r;
}

// Byte ranges of the text that Pango renders in bold.
std::vector<std::string> PangoBoldRuns(const std::string& markup) {
  PangoAttrList* attrs = nullptr;
  char* text = nullptr;
  std::vector<std::string> runs;
  if (!pango_parse_markup(markup.c_str(), -1, 0, &attrs, &text, nullptr, nullptr)) return {"ERROR"};
  PangoAttrIterator* it = pango_attr_list_get_iterator(attrs);
  // Each iterator step covers a byte range that shares one set of attributes; ranges of nonzero
  // length with a weight at or above bold become runs.
  do {
    int start, end;
    pango_attr_iterator_range(it, &start, &end);
    auto* w = reinterpret_cast<PangoAttrInt*>(pango_attr_iterator_get(it, PANGO_ATTR_WEIGHT));
    if (w && w->value >= PANGO_WEIGHT_BOLD && end > start) {
      // The end is clamped to the text length before the bytes are copied.
      std::string piece(text + start, text + std::min<size_t>(end, strlen(text)));
      if (!runs.empty() && runs.back().empty())
        runs.back() = piece;
      else
        runs.push_back(piece);
    }
  } while (pango_attr_iterator_next(it));
  pango_attr_iterator_destroy(it);
  pango_attr_list_unref(attrs);
  g_free(text);
  return runs;
}

TEST(HtmlMarkup, BoldRunsOfTheCaptions) {
  struct Row {
    const char* html;
    const char* plain;
    std::vector<std::string> bold;
  } rows[] = {
      {"Button <b>numero</b>  1", "Button numero  1", {"numero"}},
      {"<b>Button numero</b>  7", "Button numero  7", {"Button numero"}},
      {"<B>a</B>b<strong>c</strong>", "abc", {"a", "c"}},
      {"no markup", "no markup", {}},
      {"<b>open to the end", "open to the end", {"open to the end"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.html);
    // The parser's plain text and bold runs, the text Pango renders and Pango's bold ranges must
    // all match the row.
    auto doc = ParseHtmlText(r.html);
    EXPECT_EQ(doc.PlainText(), r.plain);
    std::vector<std::string> bold;
    for (const auto& run : doc.Runs)
      if (run.Style.Bold) bold.push_back(run.Text);
    EXPECT_EQ(bold, r.bold);
    std::string markup = doc.PangoMarkup();
    EXPECT_EQ(PangoText(markup), r.plain);
    EXPECT_EQ(PangoBoldRuns(markup), r.bold);
  }
}

TEST(HtmlMarkup, BadMarkupIsShownAsText) {
  struct Row {
    const char* html;
    const char* plain;
  } rows[] = {
      {"a < b", "a < b"},
      {"1<2 and 3>2", "1<2 and 3>2"},
      {"<unknown>x</unknown>", "<unknown>x</unknown>"},
      {"</b>stray", "</b>stray"},
      {"<b unclosed", "<b unclosed"},
      {"<font color=\"red>x", "<font color=\"red>x"},
      {"<span foreground='red'>x</span>", "<span foreground='red'>x</span>"},
      {"<>", "<>"},
      {"< b>", "< b>"},
      {"AT&T &bogus; &#xZZ; &", "AT&T &bogus; &#xZZ; &"},
      {"<b/>self", "<b/>self"},
      {"<script>alert(1)</script>", "<script>alert(1)</script>"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.html);
    auto doc = ParseHtmlText(r.html);
    // Bad or unsupported tags and unknown entities stay in the plain text exactly as typed, and
    // Pango must render the same text.
    EXPECT_EQ(doc.PlainText(), r.plain);
    EXPECT_EQ(PangoText(doc.PangoMarkup()), r.plain);
  }
}

TEST(HtmlMarkup, StylesBreaksAndEntities) {
  auto doc =
      ParseHtmlText("<i>i</i><u>u</u><s>s</s>x<br>y<br/>&lt;&amp;&gt;&quot;&#65;&#x263A;&nbsp;");
  ASSERT_GE(doc.Runs.size(), 4u);
  EXPECT_TRUE(doc.Runs[0].Style.Italic);
  EXPECT_TRUE(doc.Runs[1].Style.Underline);
  EXPECT_TRUE(doc.Runs[2].Style.Strike);
  // After the three styled runs, breaks become newlines and entities decode to UTF-8: &#x263A;
  // gives three bytes and &nbsp; gives C2 A0.
  EXPECT_EQ(doc.Runs[3].Text, "x\ny\n<&>\"A\xE2\x98\xBA\xC2\xA0");
  EXPECT_EQ(PangoText(doc.PangoMarkup()), doc.PlainText());
}

TEST(HtmlMarkup, FontAttributes) {
  auto doc = ParseHtmlText(
      "<font color=\"#FF0000\" size=20 face='DejaVu Sans'>r</font><font color=blue "
      "size=\"+2\">b</font>"
      "<font color=\"#80112233\">a</font><font color=nonsense>n</font>",
      10);
  // With base size 10, size=20 is absolute and size="+2" is relative, giving 12. Eight hex digits
  // put alpha first, and an unknown colour name leaves no colour.
  ASSERT_EQ(doc.Runs.size(), 4u);
  EXPECT_EQ(doc.Runs[0].Style.Color, rtl::TAlphaColor(0xFFFF0000u));
  EXPECT_EQ(doc.Runs[0].Style.Size, 20);
  EXPECT_EQ(doc.Runs[0].Style.Face, "DejaVu Sans");
  EXPECT_EQ(doc.Runs[1].Style.Color, rtl::TAlphaColor(0xFF0000FFu));
  EXPECT_EQ(doc.Runs[1].Style.Size, 12);
  EXPECT_EQ(doc.Runs[2].Style.Color, rtl::TAlphaColor(0x80112233u));
  EXPECT_FALSE(doc.Runs[3].Style.Color.has_value());

  std::string markup = doc.PangoMarkup();
  EXPECT_NE(markup.find("foreground=\"#FF0000\""), std::string::npos) << markup;
  // Pango sizes are in 1024ths of a point, so 20 becomes 20480.
  EXPECT_NE(markup.find("size=\"20480\""), std::string::npos) << markup;
  // A colour whose alpha is below FF also produces an fgalpha attribute.
  EXPECT_NE(markup.find("fgalpha="), std::string::npos) << markup;
  EXPECT_EQ(PangoText(markup), "rban");
}

TEST(HtmlMarkup, NestingRestoresTheOuterStyle) {
  // Closing </b> while <i> is still open ends both, so y is plain and the stray </i> stays as
  // text.
  auto doc = ParseHtmlText("<b>B<i>BI</i>B</b>N<b><i>x</b>y</i>");
  std::vector<std::pair<std::string, std::pair<bool, bool>>> got;
  for (const auto& r : doc.Runs) got.push_back({r.Text, {r.Style.Bold, r.Style.Italic}});
  decltype(got) want = {{"B", {true, false}},  {"BI", {true, true}}, {"B", {true, false}},
                        {"N", {false, false}}, {"x", {true, true}},  {"y</i>", {false, false}}};
  EXPECT_EQ(got, want);
}

TEST(HtmlMarkup, MarkupIsValidForAnyBytes) {
  const std::string rows[] = {
      std::string("bad \xFF\xFE utf8 \xC3"),
      std::string("nul\0inside", 10),
      "ctl\x01\x02\x1F end",
      "&#1; &#xFFFE; &#xD800; &#99999999999;",
      "<font face=\"a&quot;b\">q</font>",
      "<font face=\"<b>\">q</font>",
      "cr\rlf\r\nboth&#13;&#xD;",
      "<font face=\"a\tb\nc\">tabbed face</font>",
  };
  for (const std::string& html : rows) {
    auto doc = ParseHtmlText(html);
    std::string text = PangoText(doc.PangoMarkup());
    // Pango must accept the markup for invalid UTF-8, NULs, control characters and out-of-range
    // character references, and render exactly what PlainText reports.
    EXPECT_EQ(text.rfind("PANGO ERROR", 0), std::string::npos) << text;
    EXPECT_EQ(text, doc.PlainText());
  }
}

TEST(HtmlMarkup, Colors) {
  struct Row {
    const char* text;
    std::optional<uint32_t> argb;
  } rows[] = {
      {"#FFF", 0xFFFFFFFFu},      {"#102030", 0xFF102030u},  {"102030", 0xFF102030u},
      {"#7F102030", 0x7F102030u}, {"Purple", 0xFF800080u},   {" red ", 0xFFFF0000u},
      {"#12", std::nullopt},      {"#GGGGGG", std::nullopt}, {"", std::nullopt},
      {"#red", std::nullopt},
  };
  // Accepted forms are #RGB, RRGGBB with or without #, #AARRGGBB, and colour names in any case
  // with surrounding spaces; anything else gives no value.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    auto c = pack::ParseHtmlColor(r.text);
    ASSERT_EQ(c.has_value(), r.argb.has_value());
    if (c) {
      EXPECT_EQ(uint32_t(*c), *r.argb);
    }
  }
}

}  // namespace
