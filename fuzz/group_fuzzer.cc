// Feeds arbitrary bytes as identifiers to photo2eo-report's grouping: each
// line of the input is one photograph's identifier, the whole input one
// more (and one of 10 MB after a first byte 0xff). Beyond "no crash"
// (std::regex recurses once a character: the pattern must never see more than
// its first bytes), each group must be taken from those first bytes, and every
// photograph counted once.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "report/analysis/groups.h"
#include "report/model/photographs.h"

namespace {

void check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
  }
}

// Patterns of the kinds a user writes, and some that backtrack: none may
// take longer than its first bytes allow.
const std::vector<photo2eo::GroupRule>& rules() {
  static const std::vector<photo2eo::GroupRule> all = [] {
    std::vector<photo2eo::GroupRule> made;
    for (const std::size_t prefix : {1U, 2U, 7U, 64U}) {
      made.push_back({prefix, ""});
    }
    for (const char* pattern :
         {"^([AB])", "^([^_]+)_", "_(s[0-9]+)_", "(.*)", "(x*)$", "([ab]+)c",
          "^(.)", "([[:alpha:]]+)[0-9]*$", "([0-9]+)[^0-9]*$",
          "^([^[:space:]]{3})"}) {
      made.push_back({0, pattern});
    }
    return made;
  }();
  return all;
}

// `bytes` over and over to 10 MB; valid until the next call.
std::string_view repeated_to_ten_megabytes(std::string_view bytes) {
  constexpr std::size_t k_long = 10U << 20U;
  static std::string text;
  text.clear();
  text.reserve(k_long);
  while (text.size() < k_long) {
    text.append(bytes.substr(0, k_long - text.size()));
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  photo2eo::Photographs photographs;
  std::vector<std::string_view> identifiers;
  for (std::size_t start = 0;;) {
    const std::size_t end = bytes.find('\n', start);
    identifiers.push_back(bytes.substr(start, end - start));
    if (end == std::string_view::npos) {
      break;
    }
    start = end + 1;
  }
  identifiers.push_back(bytes);
  // An input that starts with 0xff also gives an identifier of 10 MB, the
  // input over and over: the pattern must still see its first bytes only.
  if (size > 0 && data[0] == 0xff) {
    identifiers.push_back(repeated_to_ten_megabytes(bytes));
  }
  for (const std::string_view identifier : identifiers) {
    photographs.add();
    photographs.append_identifier(identifier);
  }
  for (const photo2eo::GroupRule& rule : rules()) {
    std::string error;
    const std::optional<std::regex> compiled =
        rule.pattern.empty() ? std::nullopt
                             : photo2eo::group_pattern(rule.pattern, error);
    check(rule.pattern.empty() || compiled.has_value(), "a pattern compiles");
    for (const std::string_view identifier : identifiers) {
      const std::string_view group = photo2eo::group_of_identifier(
          identifier, rule, compiled ? &*compiled : nullptr);
      if (group.empty()) {
        continue;
      }
      const auto offset =
          static_cast<std::size_t>(group.data() - identifier.data());
      check(group.data() >= identifier.data() &&
                offset + group.size() <= photo2eo::k_group_subject,
            "a group lies in the first bytes of its identifier");
      check(rule.prefix == 0 || (offset == 0 && group.size() == rule.prefix),
            "a prefix group is the prefix");
    }
    const photo2eo::PhotoGroups groups =
        photo2eo::find_groups(photographs, rule);
    std::size_t counted = groups.other;
    for (const std::size_t n : groups.photographs) {
      counted += n;
    }
    check(counted == photographs.size() &&
              groups.group_of.size() == photographs.size(),
          "every photograph counted once");
  }
  return 0;
}
