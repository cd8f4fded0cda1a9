/*
 * Tests pattern expansion, how well the name hash tells names apart, which names each output
 * format accepts, and how text is shown in messages.
 */
#include "export/image_names.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace photo2eo {
namespace {

TEST(ImageNames, TemplateTakesTheIdentifierWhereverItSays) {
  std::string name;
  expand_image_name("{id}.tif", "3101", name);
  EXPECT_EQ(name, "3101.tif");
  expand_image_name("strip/{id}/{id}_rgb.jpg", "A7", name);
  EXPECT_EQ(name, "strip/A7/A7_rgb.jpg");
  expand_image_name("fixed.tif", "A7", name);
  EXPECT_EQ(name, "fixed.tif");
  // "{id" lacks its closing brace, so it is no placeholder and is copied as it is.
  expand_image_name("{id", "A7", name);
  EXPECT_EQ(name, "{id");
}

// 20000 numbered names and 7 edge cases go into a set, and equal counts mean no two hashes
// collided. The last check shows that the hash depends only on the bytes, not on the argument's
// type.
TEST(ImageNames, HashTellsNamesApart) {
  // Short names differing in one byte, a trailing zero byte, or the length.
  std::set<std::uint64_t> hashes;
  std::size_t names = 0;
  for (int i = 0; i < 20000; ++i) {
    hashes.insert(name_hash("IMG_" + std::to_string(i) + ".tif"));
    ++names;
  }
  for (const std::string_view name :
       {std::string_view(""), std::string_view("\0", 1),
        std::string_view("\0\0", 2), std::string_view("a"),
        std::string_view("a\0", 2), std::string_view("12345678"),
        std::string_view("12345678\0", 9)}) {
    hashes.insert(name_hash(name));
    ++names;
  }
  EXPECT_EQ(hashes.size(), names);
  EXPECT_EQ(name_hash("P1.tif"), name_hash(std::string("P1.tif")));
}

// Space, tab, 0x01 and DEL fail the spaced-line check but are valid UTF-8. The malformed sequences
// still fit a spaced line because only bytes up to 0x20 and 0x7F are refused there.
TEST(ImageNames, WhatEachFormatCanHold) {
  struct Case {
    std::string_view name;
    bool spaced_line;  // COLMAP's text model
    bool utf8;         // JSON
  };
  const Case cases[] = {
      {"3101.tif", true, true},
      {"", false, true},
      {"a b.tif", false, true},
      {"a\tb", false, true},
      {"a\x01", false, true},
      {"a\x7f", false, true},
      {"zdj\xc4\x99"
       "cie.tif",
       true, true},                       // Polish e with ogonek
      {"\xe2\x82\xac", true, true},       // euro sign
      {"\xf0\x9f\x93\xb7", true, true},   // four bytes
      {"\xc4", true, false},              // cut short
      {"\xc0\xaf", true, false},          // overlong
      {"\xed\xa0\x80", true, false},      // a surrogate
      {"\xf4\x90\x80\x80", true, false},  // beyond U+10FFFF
      {"\xff", true, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fits_a_spaced_line(c.name), c.spaced_line) << shown(c.name);
    EXPECT_EQ(valid_utf8(c.name), c.utf8) << shown(c.name);
  }
}

// The ESC byte and the invalid 0xFF are written as \x escapes, and a limit of 5 keeps five bytes
// followed by "...".
TEST(ImageNames, ShownSafelyAndCut) {
  EXPECT_EQ(shown("P1.tif"), "P1.tif");
  EXPECT_EQ(shown("a\x1b[2Jb\xff"), "a\\x1b[2Jb\\xff");
  EXPECT_EQ(shown(std::string(100, 'x'), 5), "xxxxx...");
}

}  // namespace
}  // namespace photo2eo
