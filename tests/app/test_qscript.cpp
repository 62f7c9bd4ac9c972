/*
 * Tests ParseScript, which turns script text into a list of commands, each with its op, its name,
 * an optional child index, its values and its source line counted from 1. Blank lines and lines
 * starting with # give no command, and blanks around a line and a trailing carriage return are
 * dropped. Bad input throws EScriptError. Its message starts with the file name given as the
 * second argument, then the line, as file:line: text.
 */
#include <gtest/gtest.h>

#include "app/qscript.h"

using quillon::EScriptError;
using quillon::ParseScript;
using quillon::TScriptOp;

TEST(QScript, ParsesEveryCommandAndSkipsBlankAndCommentLines) {
  auto cmds = ParseScript(
      "# comment\n"
      "\n"
      "click Button1\r\n"
      "  click lo1[12]  \n"
      "pick cb Style 3\n"
      "check cbSet on\n"
      "check cbSet off\n"
      "inspect NormalFill.Color #FF112233\n"
      "resize 640 400\n"
      "shot out dir/a.png\n"
      "dump tree.json",
      "s");
  // Nine of the eleven lines are commands: the comment and the empty line give none.
  ASSERT_EQ(cmds.size(), 9u);
  EXPECT_EQ(cmds[0].Op, TScriptOp::Click);
  EXPECT_EQ(cmds[0].Name, "Button1");
  // Child is -1 when the name has no [i] after it.
  EXPECT_EQ(cmds[0].Child, -1);
  EXPECT_EQ(cmds[0].Line, 3);
  EXPECT_EQ(cmds[1].Name, "lo1");
  EXPECT_EQ(cmds[1].Child, 12);
  EXPECT_EQ(cmds[2].Op, TScriptOp::Pick);
  EXPECT_EQ(cmds[2].Value, "Style 3");  // the text keeps its blanks
  EXPECT_TRUE(cmds[3].On);
  EXPECT_FALSE(cmds[4].On);
  EXPECT_EQ(cmds[5].Name, "NormalFill.Color");
  EXPECT_EQ(cmds[5].Value, "#FF112233");
  EXPECT_EQ(cmds[6].W, 640);
  EXPECT_EQ(cmds[6].H, 400);
  EXPECT_EQ(cmds[7].Op, TScriptOp::Shot);
  // Shot takes the rest of the line as the file name, inner blank included.
  EXPECT_EQ(cmds[7].Name, "out dir/a.png");
  EXPECT_EQ(cmds[8].Op, TScriptOp::Dump);
  EXPECT_EQ(cmds[8].Line, 11);
}

TEST(QScript, InputLinesForTheInspector) {
  auto cmds = ParseScript(
      "click ix 160 40.5\n"
      "click lo1[2] 3 4\n"
      "edit NormalFill.Color\n"
      "key Escape\n"
      "key Shift+Ctrl+Left\n"
      "key A\n"
      "type #FF00 caf\u00e9\n"
      "wheel ix -3\n"
      "drag ix 150 10 -20.5 10\n",
      "s");
  ASSERT_EQ(cmds.size(), 9u);
  EXPECT_TRUE(cmds[0].HasPoint);
  EXPECT_EQ(cmds[0].X, 160);
  // X and Y after the name set HasPoint; the usage message says that without them the click goes
  // to the centre.
  EXPECT_EQ(cmds[0].Y, 40.5f);
  EXPECT_EQ(cmds[1].Child, 2);
  EXPECT_EQ(cmds[1].X, 3);
  EXPECT_EQ(cmds[2].Op, TScriptOp::Edit);
  EXPECT_EQ(cmds[2].Name, "NormalFill.Color");
  EXPECT_EQ(cmds[3].Op, TScriptOp::Key);
  EXPECT_EQ(cmds[3].Name, "Escape");
  // Modifiers come as prefixes joined by +; the key name is what follows the last one.
  EXPECT_FALSE(cmds[3].Shift);
  EXPECT_EQ(cmds[4].Name, "Left");
  EXPECT_TRUE(cmds[4].Shift && cmds[4].Ctrl && !cmds[4].Alt);
  EXPECT_EQ(cmds[5].Name, "A");
  EXPECT_EQ(cmds[6].Op, TScriptOp::Type);
  EXPECT_EQ(cmds[6].Value, "#FF00 caf\u00e9");  // inner blanks kept
  EXPECT_EQ(cmds[7].Op, TScriptOp::Wheel);
  // A negative notch count is kept as is; the usage text says below 0 scrolls down.
  EXPECT_EQ(cmds[7].Notches, -3);
  EXPECT_EQ(cmds[8].Op, TScriptOp::Drag);
  EXPECT_EQ(cmds[8].X, 150);
  // Drag coordinates may be negative or fractional.
  EXPECT_EQ(cmds[8].X2, -20.5f);
  EXPECT_EQ(cmds[8].Y2, 10);
}

TEST(QScript, ErrorsNameFileAndLine) {
  struct Case {
    const char* text;
    const char* message;
  };
  // The child index must be a non-negative integer in closed brackets after a non-empty name, and
  // one too large is rejected too. Key names are case-sensitive: 'a' fails while 'A' parses, and
  // Enter is not a known name. Wheel needs a whole, non-zero count; drag refuses nan and 1e9.
  const Case cases[] = {
      {"click a\nfly away\n", "f.script:2: unknown command 'fly'"},
      {"click\n", "f.script:1: usage: click NAME or click NAME[i]"},
      {"click lo1[-1]\n", "f.script:1: bad child index in 'lo1[-1]'"},
      {"click lo1[x]\n", "f.script:1: bad child index in 'lo1[x]'"},
      {"click lo1[3\n", "f.script:1: bad child index in 'lo1[3'"},
      {"click [3]\n", "f.script:1: bad child index in '[3]'"},
      {"click lo1[99999999999]\n", "f.script:1: bad child index in 'lo1[99999999999]'"},
      {"\n\ncheck cbSet yes\n", "f.script:3: usage: check NAME on|off"},
      {"pick cb\n", "f.script:1: usage: pick NAME TEXT"},
      {"resize 10\n", "f.script:1: usage: resize W H (1 to 16384)"},
      {"resize 0 10\n", "f.script:1: usage: resize W H (1 to 16384)"},
      {"shot\n", "f.script:1: usage: shot FILE"},
      {"inspect\n", "f.script:1: usage: inspect PROPERTY VALUE"},
      {"click ix 10\n",
       "f.script:1: usage: click NAME or click NAME[i], then X Y if not at the centre"},
      {"click ix 10 y\n",
       "f.script:1: usage: click NAME or click NAME[i], then X Y if not at the centre"},
      {"edit\n", "f.script:1: usage: edit PROPERTY"},
      {"edit a b\n", "f.script:1: usage: edit PROPERTY"},
      {"key\n", "f.script:1: usage: key [Shift+][Ctrl+][Alt+]KEY"},
      {"key Enter\n", "f.script:1: unknown key 'Enter'"},
      {"key Shift+\n", "f.script:1: unknown key ''"},
      {"key a\n", "f.script:1: unknown key 'a'"},
      {"type\n", "f.script:1: usage: type TEXT"},
      {"wheel ix\n",
       "f.script:1: usage: wheel NAME N (notches, -1000 to 1000, not 0; below 0 scrolls down)"},
      {"wheel ix 0\n",
       "f.script:1: usage: wheel NAME N (notches, -1000 to 1000, not 0; below 0 scrolls down)"},
      {"wheel ix 1.5\n",
       "f.script:1: usage: wheel NAME N (notches, -1000 to 1000, not 0; below 0 scrolls down)"},
      {"drag ix 1 2 3\n", "f.script:1: usage: drag NAME X1 Y1 X2 Y2"},
      {"drag ix 1 2 3 nan\n", "f.script:1: usage: drag NAME X1 Y1 X2 Y2"},
      {"drag ix 1 2 3 1e9\n", "f.script:1: usage: drag NAME X1 Y1 X2 Y2"},
  };
  for (const auto& c : cases) {
    try {
      ParseScript(c.text, "f.script");
      // A case that parses without throwing fails on its own; EXPECT_STREQ compares the whole
      // message, file name and line included.
      ADD_FAILURE() << "no error for: " << c.text;
    } catch (const EScriptError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}
