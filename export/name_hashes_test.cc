#include "export/name_hashes.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace photo2eo {
namespace {

TEST(NameHashes, RepeatsFoundAcrossChunksAndInBatches) {
  // Distinct hashes over several chunks, three of them added again far
  // apart (one three times), so that a repeat's copies sit in other chunks.
  NameHashes hashes;
  std::mt19937_64 random(3);
  std::vector<std::uint64_t> added;
  for (int i = 0; i < 200000; ++i) {
    added.push_back(random() | 1);  // odd: the repeats below are even
    hashes.add(added.back());
  }
  EXPECT_EQ(hashes.repeated(std::nullopt, 10).count, 0U);
  for (const std::uint64_t repeat : {std::uint64_t{40}, std::uint64_t{20},
                                     std::uint64_t{30}, std::uint64_t{20}}) {
    hashes.add(repeat);
  }
  hashes.add(40);
  hashes.add(30);
  const NameHashes::Repeats all = hashes.repeated(std::nullopt, 10);
  EXPECT_EQ(all.count, 3U);
  EXPECT_EQ(all.first, (std::vector<std::uint64_t>{20, 30, 40}));
  const NameHashes::Repeats batch = hashes.repeated(20, 1);
  EXPECT_EQ(batch.count, 3U);
  EXPECT_EQ(batch.first, (std::vector<std::uint64_t>{30}));
  EXPECT_EQ(hashes.size(), added.size() + 6);
}

}  // namespace
}  // namespace photo2eo
