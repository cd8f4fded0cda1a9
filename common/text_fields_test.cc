/*
 * Checks the two ways an identifier is written out: escaped for a terminal, and byte for byte in
 * CSV, quoted only where needed.
 */
#include "common/text_fields.h"

#include <gtest/gtest.h>

#include <string>

namespace photo2eo {
namespace {

TEST(TextFields, TerminalKeepsTheIdentifier) {
  EXPECT_EQ("01_0251", terminal_text("01_0251"));
  EXPECT_EQ("\"\"", terminal_text(""));
  // Each byte above 0x7e is escaped on its own, and the printable ~ after them is kept as it is.
  EXPECT_EQ("a\\xc3\\xb3\\x01~", terminal_text("a\xc3\xb3\x01~"));
  EXPECT_EQ("\\x1b[2J\\x7f", terminal_text("\x1b[2J\x7f"));
}

TEST(TextFields, CsvKeepsEveryByte) {
  struct Case {
    std::string_view text, field;
  };
  for (const Case& c :
       {Case{"P1.tif", "P1.tif"}, Case{"a,b", R"("a,b")"},
        Case{R"(say "x")", R"("say ""x""")"}, Case{R"("")", R"("""""")"},
        Case{"a\nb", "\"a\nb\""}, Case{"a\r", "\"a\r\""}}) {
    std::string field;
    // The pieces handed to the callback are joined so that the field can be compared whole.
    put_csv_field(c.text, [&](std::string_view piece) { field += piece; });
    EXPECT_EQ(field, c.field) << c.text;
  }
}

}  // namespace
}  // namespace photo2eo
