#include "report/outputs/markup.h"

#include <gtest/gtest.h>

#include <string>

namespace photo2eo {
namespace {

TEST(MarkupTest, EscapingDecodesUtf8AsABrowserDoes) {
  const struct {
    std::string bytes;
    std::string shown;
  } cases[] = {
      {"plain_01", "plain_01"},
      {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
      {"a&b\"c'd", "a&amp;b&quot;c&#39;d"},
      {"\xc5\x81\xc3\xb3"
       "d\xc5\xba",
       "\xc5\x81\xc3\xb3"
       "d\xc5\xba"},  // Łódź
      {"\xf0\x9f\x93\xb7", "\xf0\x9f\x93\xb7"},
      {"\xff", "\xef\xbf\xbd"},
      {"\xc3", "\xef\xbf\xbd"},
      {"\xc3(", "\xef\xbf\xbd("},
      {"\xe2\x82", "\xef\xbf\xbd"},  // one maximal part: one U+FFFD
      {"\xe2\x82x", "\xef\xbf\xbdx"},
      {"\xed\xa0\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},  // a surrogate
      {"\xc0\xaf", "\xef\xbf\xbd\xef\xbf\xbd"},                  // overlong
      {"\xf4\x90\x80\x80",
       "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},  // beyond U+10FFFF
      {"a\x01z\x7f", "a\xef\xbf\xbdz\xef\xbf\xbd"},
      {"\xc2\x85", "\xef\xbf\xbd"},      // a C1 control
      {"\xef\xbf\xbe", "\xef\xbf\xbd"},  // U+FFFE, not XML
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(c.shown, escape_markup(c.bytes));
  }
}

}  // namespace
}  // namespace photo2eo
