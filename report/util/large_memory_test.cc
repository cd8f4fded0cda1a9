#include "report/util/large_memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace photo2eo {
namespace {

// Arrays past the size that gets a mapping of its own keep their values
// while they grow, shrink and are copied.
TEST(LargeMemoryTest, ArraysOfEverySizeHoldTheirValues) {
  for (const std::size_t n : {std::size_t{0}, std::size_t{1000},
                              std::size_t{3} << 20, std::size_t{9} << 20}) {
    SCOPED_TRACE(n);
    LargeVector<std::uint32_t> values(n);
    for (std::size_t i = 0; i < n; ++i) {
      values[i] = static_cast<std::uint32_t>(i * 2654435761U);
    }
    LargeVector<std::uint32_t> copy = values;
    copy.push_back(7);  // grows past its capacity: moves to a new block
    ASSERT_EQ(n + 1, copy.size());
    EXPECT_TRUE(std::equal(values.begin(), values.end(), copy.begin()));
    EXPECT_EQ(7U, copy.back());
    copy.resize(n / 2);
    copy.shrink_to_fit();
    EXPECT_TRUE(std::equal(copy.begin(), copy.end(), values.begin()));
  }
}

// Arrays made and given back in a random order, of sizes that make kept
// mappings be split, grown and dropped: each keeps what was written into
// it, so none ever shares memory with another.
TEST(LargeMemoryTest, ArraysMadeAndGivenBackNeverShareMemory) {
  std::mt19937 random(11);
  std::vector<LargeVector<std::uint16_t>> live;
  std::vector<std::uint16_t> marks;
  std::uint16_t next_mark = 1;
  for (int step = 0; step < 200; ++step) {
    if (!live.empty() && random() % 3 == 0) {
      const std::size_t k = random() % live.size();
      live.erase(live.begin() + static_cast<std::ptrdiff_t>(k));
      marks.erase(marks.begin() + static_cast<std::ptrdiff_t>(k));
      continue;
    }
    // 1 to 12 MiB, past the size of a mapping of its own.
    const std::size_t n =
        (1 + random() % (6 << 20)) * 2 / sizeof(std::uint16_t);
    live.emplace_back(n, next_mark);
    marks.push_back(next_mark++);
    for (std::size_t k = 0; k < live.size(); ++k) {
      const auto& values = live[k];
      ASSERT_TRUE(values.front() == marks[k] && values.back() == marks[k] &&
                  values[values.size() / 2] == marks[k])
          << "step " << step << ", array " << k;
    }
  }
}

}  // namespace
}  // namespace photo2eo
