#include "report/util/radix_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "report/util/large_memory.h"

namespace photo2eo {
namespace {

// The order of a comparison sort, on arrays long enough to go by digits:
// keys that differ in every digit, keys whose high digits are all equal
// (passes skipped), keys alike but for the top digit, and many repeats.
TEST(RadixSortTest, RadixSortOrdersAsAComparisonSortDoes) {
  std::mt19937_64 random(5);
  struct Item {
    std::uint64_t key;
    std::uint32_t payload;
  };
  const auto key = [](const Item& item) { return item.key; };
  const std::vector<std::uint64_t (*)(std::uint64_t)> kinds = {
      [](std::uint64_t r) { return r; },
      [](std::uint64_t r) { return r & 0xffffff; },
      [](std::uint64_t r) { return (r >> 60) << 48; },
      [](std::uint64_t r) { return r % 7 * 0x1000100010001; },
  };
  for (std::size_t kind = 0; kind < kinds.size(); ++kind) {
    for (const std::size_t n : {std::size_t{5}, std::size_t{200000}}) {
      SCOPED_TRACE(testing::Message() << "kind " << kind << ", " << n);
      LargeVector<Item> items(n);
      for (std::size_t i = 0; i < n; ++i) {
        items[i] = {kinds[kind](random()), static_cast<std::uint32_t>(i)};
      }
      std::vector<Item> expected(items.begin(), items.end());
      std::stable_sort(
          expected.begin(), expected.end(),
          [&](const Item& a, const Item& b) { return key(a) < key(b); });
      radix_sort(items, key);
      ASSERT_EQ(n, items.size());
      for (std::size_t i = 0; i < n; ++i) {
        ASSERT_EQ(expected[i].key, items[i].key) << i;
        if (n >= 65536) {  // by digits: stable as well
          ASSERT_EQ(expected[i].payload, items[i].payload) << i;
        }
      }
    }
  }
}

}  // namespace
}  // namespace photo2eo
