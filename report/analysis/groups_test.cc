/*
 * Checks grouping from a single identifier up to the analysis. The tests cover which group one
 * identifier falls in under prefix and pattern rules, including the 64-byte cut and how $ behaves
 * there. They cover which patterns group_pattern refuses and how its message starts, and how
 * find_groups numbers groups and folds those past k_max_groups. Through analyse, they check that a
 * change of group splits a flight line and that systematic terms are fitted per group. Photographs
 * are built as photo_parameters text and read by collect.
 */
#include "report/analysis/groups.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

#include "report/report_test_support.h"

namespace photo2eo {
namespace {

// The group of each identifier under each rule; "" is other.
TEST(GroupsTest, GroupOfAnIdentifier) {
  // 62 bytes, so a two-byte tail ends exactly on byte 64 and a longer one crosses it.
  const std::string long_head(62, 'x');
  const struct {
    const char* why;
    std::size_t prefix;
    const char* pattern;
    std::string identifier;
    std::string group;
  } cases[] = {
      {"a prefix", 2, "", "A1_17", "A1"},
      {"a prefix of all", 3, "", "B12", "B12"},
      {"shorter than the prefix", 3, "", "B1", ""},
      {"the capture, not the match", 0, "^([AB])[0-9]", "B7_3", "B"},
      {"searched, not anchored", 0, "_(s[0-9]+)_", "2024_s12_0001", "s12"},
      {"no match", 0, "^([AB])", "C1_1", ""},
      {"an empty capture", 0, "^(A*)", "B1", ""},
      {"a capture that takes no part", 0, "^(A)?B", "B1", ""},
      {"an empty identifier", 0, "(.*)", "", ""},
      {"a capture ending on byte 64", 0, "(AB)", long_head + "AB", "AB"},
      {"beyond byte 64 unseen", 0, "(AB)", long_head + "xAB", ""},
      {"cut at byte 64", 0, "(AB+)", long_head + "ABBB", "AB"},
      {"no end at the cut", 0, "(AB+)$", long_head + "ABBB", ""},
      {"an end of 64 bytes", 0, "(AB+)$", long_head + "AB", "AB"},
      {"bytes beyond ASCII and NUL", 0, "^(.)", std::string("\xff\0", 2),
       "\xff"},
  };
  // Trace "no end at the cut": the subject is 62 x's plus AB, so AB+ could only stop at the cut,
  // where match_not_eol keeps $ from matching. With "an end of 64 bytes" nothing is cut, so $
  // matches after AB.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    const GroupRule rule{c.prefix, c.pattern};
    std::optional<std::regex> compiled;
    // Prefix cases pass a null regex, as find_groups does when the pattern is empty.
    if (!rule.pattern.empty()) {
      std::string error;
      compiled = group_pattern(rule.pattern, error);
      // Every case pattern must compile, so a failure here points at group_pattern rather than the
      // search.
      ASSERT_TRUE(compiled) << error;
    }
    EXPECT_EQ(c.group, group_of_identifier(c.identifier, rule,
                                           compiled ? &*compiled : nullptr));
  }
}

// The accepted patterns mark the limits of the check. In (AB)+ the repeated group holds no
// repetition or alternatives; ([ab]+) holds one but is not repeated; in \((a+)\)* the * follows an
// escaped ), not the group. "(" passes the check, since its group never closes, and fails only
// when compiled.
TEST(GroupsTest, PatternsThatCannotGroup) {
  const struct {
    const char* pattern;
    const char* error;  // the start of it; nothing for a pattern that groups
  } cases[] = {
      {"^([AB])", nullptr},
      {"^(AB)+_", nullptr},
      {"^([ab]+)x", nullptr},
      // Exponential backtracking, refused before it can hang.
      {"(a*)*b", "'(a*)*b' repeats a group that holds a repetition"},
      {"^(a|aa)+c", "'^(a|aa)+c' repeats a group that holds a repetition"},
      {"x(y(a+)b)*", "'x(y(a+)b)*' repeats a group that holds a repetition"},
      {"\\((a+)\\)*", nullptr},  // escaped: no group repeated
      {"(", "'(' is no regular expression"},
      {"a[", "'a[' is no regular expression"},
      {"^A", "'^A' has 0 capture groups, not one"},
      {"(a)(b)", "'(a)(b)' has 2 capture groups, not one"},
      {"((a)b)", "'((a)b)' has 2 capture groups, not one"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern);
    std::string error;
    const bool groups = group_pattern(c.pattern, error).has_value();
    EXPECT_EQ(c.error == nullptr, groups);
    if (c.error != nullptr) {
      // Compared by its start, because the text that e.what() adds differs between standard
      // libraries.
      EXPECT_TRUE(error.starts_with(c.error)) << error;
    }
  }
}

// Groups numbered in the order of their first photograph, "other" counted
// apart; the groups beyond k_max_groups join it.
TEST(GroupsTest, FindGroups) {
  std::string photo;
  // B comes first, so B is group 1 and A group 2; x fails ^([AB])[0-9] and is other.
  for (const char* id : {"B1", "A1", "B2", "x", "A2", "B3"}) {
    photo += std::string("begin photo_parameters ") + id + "\n";
  }
  const Photographs photographs = collect(photo);
  // A default rule has no prefix and no pattern, so nothing is grouped.
  EXPECT_FALSE(find_groups(photographs, {}).active);
  const PhotoGroups groups = find_groups(photographs, {0, "^([AB])[0-9]"});
  ASSERT_TRUE(groups.active);
  EXPECT_EQ((std::vector<std::string>{"B", "A"}), groups.names);
  EXPECT_EQ((std::vector<std::size_t>{3, 2}), groups.photographs);
  EXPECT_EQ(1U, groups.other);
  EXPECT_EQ(0U, groups.folded);
  // name takes a photograph index: photograph 3 is x, and photograph 4 is A2.
  EXPECT_EQ("other", groups.name(3));
  EXPECT_EQ("A", groups.name(4));

  std::string many;
  // 205 distinct names g0 to g204: g0 to g199 take the 200 numbers, and g200 to g204 are folded.
  for (std::size_t k = 0; k < k_max_groups + 5; ++k) {
    many += "begin photo_parameters g" + std::to_string(k) + "_1\n";
  }
  // A second photograph of g0, after the cap is reached, still joins group 1: folding only turns
  // away new names.
  many += "begin photo_parameters g0_2\n";
  const Photographs more = collect(many);
  const PhotoGroups folded = find_groups(more, {0, "^(g[0-9]+)_"});
  EXPECT_EQ(k_max_groups, folded.names.size());
  EXPECT_EQ(5U, folded.folded);
  EXPECT_EQ(5U, folded.other);
  EXPECT_EQ(2U, folded.photographs[0]);
  // Photograph 200 is g200_1, the first folded one.
  EXPECT_EQ("other", folded.name(k_max_groups));
}

// One straight run of 20 photographs whose identifiers change campaign
// halfway: one line, or two with the grouping.
TEST(GroupsTest, ALineNeverSpansTwoGroups) {
  // A0 to A9, then B10 to B19, each 100 east of the last at the same N and height, with EO equal
  // to GIVEN.
  std::string spread;
  for (int k = 0; k < 20; ++k) {
    spread += "begin photo_parameters " + std::string(k < 10 ? "A" : "B") +
              std::to_string(k) + "\n GIVEN_parameters " +
              std::to_string(100 * k) + " 0 1000 0 0 0\n EO_parameters " +
              std::to_string(100 * k) + " 0 1000 0 0 0\nend photo_parameters\n";
  }
  const Photographs photographs = collect(spread);
  ProjectView view(photographs, {});
  EXPECT_EQ(1U, analyse(view).lines.lines.size());
  // Prefix 1 groups by the first byte, so the run splits between photographs 9 and 10.
  const Analysis grouped = analyse(view, {1, ""});
  ASSERT_EQ(2U, grouped.lines.lines.size());
  EXPECT_EQ(10U, grouped.lines.lines[0].photographs);
  EXPECT_EQ(10U, grouped.lines.lines[1].photographs);
  EXPECT_EQ((std::vector<std::size_t>{1, 1}), grouped.group_lines);
}

// Two campaigns over one block, each flown both ways on its own lines, the
// second's 150 north of the first's, with shifts of +0.15 and -0.15 east:
// without groups the project's shift E is about 0; grouped, each group
// has its five terms, its shift E is a finding, and the F test compares
// all five terms.
TEST(GroupsTest, CampaignsFlownBothWaysGetEveryTerm) {
  std::string photo;
  for (int campaign = 0; campaign < 2; ++campaign) {
    Truth truth;
    // Opposite shifts, so that over both campaigns together they cancel.
    truth.shift_e = campaign == 0 ? 0.15 : -0.15;
    const FlownProject flown = serpentine(6, 20, truth, true, false,
                                          3U + static_cast<unsigned>(campaign));
    std::ostringstream text;
    // 17 significant digits, so each double reads back as the value written.
    text.precision(17);
    for (std::size_t k = 0; k < flown.photographs.size(); ++k) {
      const FlownPhotograph& p = flown.photographs[k];
      // The same 150 goes into both GIVEN and EO N, so each photograph's difference stays that of
      // its flown truth.
      const double n = p.n + 150.0 * campaign;
      text << "begin photo_parameters " << (campaign == 0 ? "A_" : "B_") << k
           << "\n GIVEN_parameters " << p.e << ' ' << n << " 1000 0 0 "
           << p.kappa << "\n EO_parameters " << p.e + p.de << ' ' << n + p.dn
           << ' ' << 1000 + p.dz << " 0 0 " << p.kappa
           << "\nend photo_parameters\n";
    }
    photo += text.str();
  }
  const Photographs photographs = collect(photo);
  ProjectView view(photographs, {});
  const Analysis plain = analyse(view);
  // With +0.15 and -0.15 pooled, the project-wide shift E is too small to be a finding.
  EXPECT_FALSE(plain.systematic.shift_e.finding);
  EXPECT_FALSE(plain.groups.active);
  EXPECT_TRUE(plain.group_systematics.empty());

  ProjectView grouped_view(photographs, {});
  const Analysis grouped = analyse(grouped_view, {0, "^([AB])_"});
  ASSERT_EQ(2U, grouped.group_systematics.size());
  EXPECT_TRUE(grouped.groups_differ.differ);
  // Five terms compared across two groups: 5 × (2 − 1) = 5 in the numerator.
  EXPECT_EQ(5 * (2 - 1), grouped.groups_differ.numerator);
  for (const AreaSystematic& g : grouped.group_systematics) {
    SCOPED_TRACE(g.area);
    const Estimate& e = g.fit.shift_e;
    ASSERT_TRUE(e.available);
    // Area 1 is group A, numbered first because its photographs come first in the file. Each
    // estimate must lie within three standard errors of its campaign's shift.
    EXPECT_LE(std::abs((g.area == 1 ? 0.15 : -0.15) - e.value), 3 * e.error);
    EXPECT_TRUE(g.finding[0]);
    EXPECT_EQ(6U, g.fit.lines);
  }
}

}  // namespace
}  // namespace photo2eo
