/*
 * Tests counting and splitting words on whitespace, and the information box that shows a text with
 * a float, which the scripted dialogs record instead of displaying.
 */
#include "platform/text_helpers.h"

#include <gtest/gtest.h>

#include "support/scripted_dialogs.h"

namespace {

TEST(TextHelpers, CountWords) {
  struct Case {
    const char* line;
    int words;
  };
  // Space, tab, CR, LF, vertical tab and form feed all separate words.
  const Case cases[] = {
      {"  1.5\t-2 3e4  ", 3}, {"", 0},         {" \t\r\n", 0},     {"x", 1},
      {"1 2 3\r\n", 3},       {"\xc3\xa9t\xc3\xa9 a", 2},  // bytes above 127 are word bytes
      {"a\vb\fc", 3},
  };
  for (const Case& c : cases) EXPECT_EQ(CountWords(c.line), c.words) << '"' << c.line << '"';
  // A null line gives -1, which is kept apart from the 0 of an empty line.
  EXPECT_EQ(CountWords(nullptr), -1);
}

TEST(TextHelpers, SplitWords) {
  EXPECT_EQ(SplitWords("  640\t480 \r\n"), (std::vector<std::string>{"640", "480"}));
  EXPECT_EQ(SplitWords("a"), std::vector<std::string>{"a"});
  EXPECT_TRUE(SplitWords("").empty());
  EXPECT_TRUE(SplitWords(" \t ").empty());
}

TEST(TextHelpers, FloatInfoBoxShowsTheTextLiterally) {
  testing_support::ScopedScriptedDialogs dialogs;
  ShowFloatInfo("Area", 2.5f);
  // A percent sign in the text is shown, not taken as a conversion.
  ShowFloatInfo("Done 100% %s", -0.125f);
  ASSERT_EQ(dialogs->boxes.size(), 2u);
  EXPECT_EQ(dialogs->boxes[0].icon, platform::BoxIcon::Information);
  // The box text is the given text, the value to six decimals, then a trailing blank.
  EXPECT_EQ(dialogs->MessageLog(),
            (std::vector<std::string>{"Information|Area 2.500000 ",
                                      "Information|Done 100% %s -0.125000 "}));
}

}  // namespace
