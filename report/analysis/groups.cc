/*
 * Assigns each photograph a group from its identifier: either its first bytes, or the single
 * capture of a POSIX extended regular expression. Groups are numbered in the order they first
 * appear. group_pattern screens a pattern with nests_repetition before compiling it, and demands
 * exactly one capture group. find_groups compiles the pattern once and passes it to
 * group_of_identifier for every photograph. Group 0, "other", takes identifiers that give no
 * group, groups past k_max_groups, and every photograph under a refused pattern.
 */
#include "report/analysis/groups.h"

#include <string_view>
#include <unordered_map>
#include <vector>

namespace photo2eo {

namespace {

// Whether `pattern` repeats a group that holds a repetition or
// alternatives, as (a*)* or (a|aa)+: the matcher backtracks through every
// way of splitting the subject, which takes time exponential in its length.
bool nests_repetition(std::string_view pattern) {
  struct Group {
    bool repeats = false;       // holds *, +, ? or {
    bool alternatives = false;  // holds |
  };
  // open[0] stands for the whole pattern, so a ')' never empties the stack, and a '|' or '*'
  // outside any group still has a place to land.
  std::vector<Group> open(1);
  // Only *, + or { after a ')' count as repeating that group; a ? does not, so (a*)? passes.
  const auto repeated = [&](std::size_t k) {
    return k < pattern.size() &&
           (pattern[k] == '*' || pattern[k] == '+' || pattern[k] == '{');
  };
  for (std::size_t k = 0; k < pattern.size(); ++k) {
    const char c = pattern[k];
    if (c == '\\') {
      // The escaped byte is skipped whole: in \( the ( opens no group, and in \* the * sets no
      // flag.
      ++k;
    } else if (c == '[') {
      // A bracket expression: a ] first is one of its characters.
      k += pattern.substr(k + 1, 1) == "^" ? 2 : 1;
      if (pattern.substr(k, 1) == "]") {
        ++k;
      }
      // Stops on the closing ], which the loop's ++k then steps over. An unclosed [ runs to the
      // end, and compiling then rejects the pattern.
      while (k < pattern.size() && pattern[k] != ']') {
        ++k;
      }
    } else if (c == '(') {
      open.emplace_back();
    } else if (c == ')' && open.size() > 1) {
      const Group inner = open.back();
      open.pop_back();
      // For (a*)*b: the inner * sets inner.repeats, and the * right after ) makes this true.
      if (repeated(k + 1) && (inner.repeats || inner.alternatives)) {
        return true;
      }
      // Flags pass outward, so x(y(a+)b)* is refused: the group (y...b) inherits repeats from (a+)
      // before its own * is seen.
      open.back().repeats = open.back().repeats || inner.repeats;
      open.back().alternatives = open.back().alternatives || inner.alternatives;
    } else if (c == '*' || c == '+' || c == '?' || c == '{') {
      open.back().repeats = true;
    } else if (c == '|') {
      open.back().alternatives = true;
    }
  }
  return false;
}

}  // namespace

std::optional<std::regex> group_pattern(const std::string& pattern,
                                        std::string& error) {
  // Checked before compiling, so a refused pattern is never compiled nor searched with.
  if (nests_repetition(pattern)) {
    error = "'" + pattern +
            "' repeats a group that holds a repetition or alternatives, "
            "which can take time exponential in the identifier's length "
            "(for (a|b)+ write [ab]+)";
    return std::nullopt;
  }
  try {
    // mark_count counts nested groups too, so ((a)b) has 2.
    std::regex compiled(pattern, std::regex::extended);
    if (compiled.mark_count() != 1) {
      error = "'" + pattern + "' has " + std::to_string(compiled.mark_count()) +
              " capture groups, not one";
      return std::nullopt;
    }
    return compiled;
  } catch (const std::regex_error& e) {
    error = "'" + pattern + "' is no regular expression (" + e.what() + ")";
    return std::nullopt;
  }
}

std::string_view group_of_identifier(std::string_view identifier,
                                     const GroupRule& rule,
                                     const std::regex* compiled) {
  if (compiled == nullptr) {
    // Prefix mode: an identifier shorter than prefix falls in "other"; otherwise the view points
    // into identifier's own bytes.
    return identifier.size() < rule.prefix ? std::string_view{}
                                           : identifier.substr(0, rule.prefix);
  }
  // A 70-byte identifier is searched in its first 64 bytes only.
  const std::string_view subject = identifier.substr(0, k_group_subject);
  // The end of what is searched is no end of a cut identifier.
  const auto flags = subject.size() < identifier.size()
                         ? std::regex_constants::match_not_eol
                         : std::regex_constants::match_default;
  // Matched over a pointer range, so a NUL byte inside the identifier stays part of the subject.
  std::cmatch match;
  try {
    // match[1].matched is false when the capture takes no part, as with ^(A)?B on B1. An empty
    // capture returns an empty view, which also reads as "other".
    if (!std::regex_search(subject.data(), subject.data() + subject.size(),
                           match, *compiled, flags) ||
        !match[1].matched) {
      return {};
    }
  } catch (const std::regex_error&) {
    return {};  // too complex a match: other, as one that fails
  }
  // A view into identifier's storage: it is valid only while identifier is.
  return subject.substr(static_cast<std::size_t>(match.position(1)),
                        static_cast<std::size_t>(match.length(1)));
}

std::string_view PhotoGroups::name(std::size_t i) const {
  if (!active) {
    return {};
  }
  // i is a photograph index, not a group number.
  const std::uint16_t g = group_of[i];
  return g == 0 ? k_other_group : std::string_view(names[g - 1]);
}

PhotoGroups find_groups(const Photographs& photographs, const GroupRule& rule) {
  PhotoGroups groups;
  // Without a rule, group_of stays empty and name() gives empty for every i.
  if (!rule.active()) {
    return groups;
  }
  groups.active = true;
  std::optional<std::regex> compiled;
  if (!rule.pattern.empty()) {
    std::string error;
    compiled = group_pattern(rule.pattern, error);
    if (!compiled) {
      // The command line refuses such a pattern: every photograph is other.
      groups.group_of.assign(photographs.size(), 0);
      groups.other = photographs.size();
      return groups;
    }
  }
  // Maps a group name to its 1-based number. Keys are copies, since each name is a view into a
  // photograph's identifier.
  std::unordered_map<std::string, std::uint16_t> numbers;
  groups.group_of.reserve(photographs.size());
  for (std::size_t i = 0; i < photographs.size(); ++i) {
    const std::string_view name = group_of_identifier(
        photographs[i].identifier, rule, compiled ? &*compiled : nullptr);
    std::uint16_t number = 0;
    if (!name.empty()) {
      const std::string key(name);
      if (const auto found = numbers.find(key); found != numbers.end()) {
        number = found->second;
      } else if (groups.names.size() < k_max_groups) {
        groups.names.push_back(key);
        groups.photographs.push_back(0);
        // The number is the group's 1-based place in names, at most 200, so it fits uint16_t.
        number = static_cast<std::uint16_t>(groups.names.size());
        numbers.emplace(key, number);
      } else {
        ++groups.folded;
      }
    }
    groups.group_of.push_back(number);
    if (number == 0) {
      ++groups.other;
    } else {
      ++groups.photographs[number - 1];
    }
  }
  return groups;
}

}  // namespace photo2eo
