#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "report/model/photographs.h"
#include "report/util/large_memory.h"

namespace photo2eo {

// The regular expression sees at most this many bytes of an identifier:
// std::regex recurses once a character and would overflow its stack on a
// long one.
inline constexpr std::size_t k_group_subject = 64;
// --group-prefix takes at most this many bytes: the regex's reach.
inline constexpr std::size_t k_max_group_prefix = k_group_subject;
// Groups beyond this many, in file order, join "other": a table of more
// could not be read, and no block is flown in so many campaigns.
inline constexpr std::size_t k_max_groups = 200;
inline constexpr std::string_view k_other_group = "other";

// How the command line groups photographs by identifier: by its first
// `prefix` bytes, or by the one capture of `pattern`; neither by default.
struct GroupRule {
  std::size_t prefix = 0;
  std::string pattern;  // POSIX extended
  bool active() const { return prefix > 0 || !pattern.empty(); }
};

// The compiled --group, or why it cannot group: it does not compile or has
// not exactly one capture group.
std::optional<std::regex> group_pattern(const std::string& pattern,
                                        std::string& error);

// The group of `identifier` under `rule` (with its pattern compiled as
// `compiled`): empty for "other", which an identifier is when the pattern
// matches nothing of its first k_group_subject bytes (whose end is no end
// of a longer identifier: $ does not match there) or captures nothing, or
// when it is shorter than the prefix.
std::string_view group_of_identifier(std::string_view identifier,
                                     const GroupRule& rule,
                                     const std::regex* compiled);

struct PhotoGroups {
  bool active = false;  // a rule was given
  // Per photograph: 1, 2, ... or 0 for "other"; empty without a rule.
  LargeVector<std::uint16_t> group_of;
  std::vector<std::string> names;  // group k is names[k - 1], in file order
  std::vector<std::size_t> photographs;  // of each group
  std::size_t other = 0;                 // photographs in "other"
  std::size_t folded = 0;  // of them, in groups beyond k_max_groups

  // The group's name as the outputs write it: "other" for 0, empty without
  // a rule.
  std::string_view name(std::size_t i) const;
};

// Every photograph's group, the groups numbered in the order of their
// first photograph. Nothing without a rule.
PhotoGroups find_groups(const Photographs& photographs, const GroupRule& rule);

}  // namespace photo2eo
