/*
 * Tests Exporter end to end: each test builds project text with block(), eo() and given(), runs it
 * through a BlockScanner and a PhotographReader into an Exporter, then checks the poses handed to
 * a KeptPoses writer, the tally of skipped blocks by reason, the position bounds, the checksum and
 * the degree evidence. A last test checks lower_median_of_pairs against std::nth_element over
 * pairs stored in fixed-size chunks.
 */
#include "export/exporter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "extract/block_scanner.h"

namespace photo2eo {
namespace {

// Keeps what it is given.
class KeptPoses final : public PoseWriter {
 public:
  // names copies each name into an owned string, because ExportedPose::name is only a string_view.
  void write(const ExportedPose& pose) override {
    names.emplace_back(pose.name);
    poses.push_back(pose);
  }
  void finish() override {}
  std::vector<std::string> names;
  std::vector<ExportedPose> poses;
};

std::string block(const std::string& id, const std::string& lines) {
  return "begin photo_parameters " + id + " strip 1\n" + lines +
         "end photo_parameters\n";
}

std::string eo(const std::string& values) {
  return " EO_parameters " + values + "\n";
}

std::string given(const std::string& values) {
  return " GIVEN_parameters " + values + "\n";
}

// ASSERT_EQ in a void helper returns from the helper only, so the caller's checks still run after
// a failed scan. finish() is needed because the reader hands a block over only when the next one
// begins; without it the last block (A6 below) would never reach the exporter.
void read(const std::string& project, Exporter& exporter) {
  std::istringstream input(project);
  PhotographReader<Exporter> reader(exporter);
  BlockScanner<PhotographReader<Exporter>> scanner(reader, k_both_sets);
  ASSERT_EQ(scanner.scan(input), ScanResult::completed);
  reader.finish();
}

ExportOptions csv_options() {
  ExportOptions options;
  options.format = ExportFormat::opk_csv;
  return options;
}

// A1 has two EO lines, and the reader keeps only the first. A2 has only a GIVEN set while EO is
// exported, so it is no_set. A3 ("x") and A4 (five values) are both unreadable. The 4097-byte
// identifier sets identifier_too_long and is named by its first 60 bytes plus "...". low and high
// are the smallest and largest value on each axis over A1 and A6, and there is one name hash per
// exported pose.
TEST(Exporter, SkipsAndCountsWhatItCannotExport) {
  const std::string project =
      block("A1", eo("500000 5600000 1000 1 2 3") +
                      eo("500001 5600001 1001 0 0 0")) +  // the first counts
      block("A2", given("500000 5600000 1000 0 0 0")) +
      block("A3", eo("500000 5600000 x 0 0 0")) +
      block("A4", eo("500000 5600000 1000 0 0")) +  // a value missing
      block(std::string(k_max_identifier + 1, 'L'), eo("1 2 3 0 0 0")) +
      block("A6", eo("500010 5600020 1003 0 0 90"));
  const ExportOptions options = csv_options();
  KeptPoses kept;
  Exporter exporter(options, &kept, {0, 0, 0}, true);
  read(project, exporter);
  const ExportTally& tally = exporter.tally();
  EXPECT_EQ(tally.exported, 2U);
  EXPECT_EQ(kept.names, (std::vector<std::string>{"A1.tif", "A6.tif"}));
  EXPECT_EQ(kept.poses[0].position, (Vector3{500000, 5600000, 1000}));
  EXPECT_EQ(tally.skipped[static_cast<std::size_t>(Skip::no_set)], 1U);
  EXPECT_EQ(tally.first_skipped[static_cast<std::size_t>(Skip::no_set)],
            (std::vector<std::string>{"A2"}));
  EXPECT_EQ(tally.skipped[static_cast<std::size_t>(Skip::unreadable)], 2U);
  EXPECT_EQ(tally.skipped[static_cast<std::size_t>(Skip::long_name)], 1U);
  EXPECT_EQ(tally.first_skipped[static_cast<std::size_t>(Skip::long_name)],
            (std::vector<std::string>{std::string(60, 'L') + "..."}));
  EXPECT_EQ(tally.low, (Vector3{500000, 5600000, 1000}));
  EXPECT_EQ(tally.high, (Vector3{500010, 5600020, 1003}));
  EXPECT_EQ(exporter.hashes().size(), 2U);
  EXPECT_FALSE(exporter.evidence().looks_like_degrees());
}

// With given set, the EO line is ignored. Northing first swaps the first two values, and the
// origin {100, 200, 0} is subtracted: 500000 - 100 = 499900 and 5600000 - 200 = 5599800. Gon
// become degrees at 0.9 each: 50 becomes 45, -100 becomes -90 and 300 becomes 270.
TEST(Exporter, GivenSetAxesAndAngleUnits) {
  ExportOptions options;
  options.format = ExportFormat::transforms;
  options.given = true;
  options.northing_first = true;
  options.angle_unit = AngleUnit::gon;
  options.image_name = "img_{id}.jpg";
  KeptPoses kept;
  Exporter exporter(options, &kept, {100, 200, 0}, false);
  read(block("7", eo("1 2 3 0 0 0") + given("5600000 500000 900 50 -100 300")),
       exporter);
  ASSERT_EQ(kept.poses.size(), 1U);
  EXPECT_EQ(kept.names[0], "img_7.jpg");
  // Northing first in the file, easting first out.
  EXPECT_EQ(kept.poses[0].position, (Vector3{499900, 5599800, 900}));
  EXPECT_EQ(kept.poses[0].angles_in_degrees, (Vector3{45, -90, 270}));
  EXPECT_EQ(kept.poses[0].camera_to_world,
            camera_to_world(50, -100, 300, AngleUnit::gon));
}

// The exporter gets no writer here, only the checksum is read. Changing kappa from 3 to 4 in one
// block, or renaming A2 to A3, must each change the checksum, and the same project must give the
// same one twice.
TEST(Exporter, ChecksumTellsAChangedValueOrName) {
  const auto checksum = [](const std::string& project) {
    const ExportOptions options = csv_options();
    Exporter exporter(options, nullptr, {0, 0, 0}, false);
    read(project, exporter);
    return exporter.checksum();
  };
  const std::string a = block("A1", eo("500000 5600000 1000 1 2 3")) +
                        block("A2", eo("500100 5600000 1000 1 2 3"));
  EXPECT_EQ(checksum(a), checksum(a));
  EXPECT_NE(checksum(a),
            checksum(block("A1", eo("500000 5600000 1000 1 2 3")) +
                     block("A2", eo("500100 5600000 1000 1 2 4"))));
  EXPECT_NE(checksum(a),
            checksum(block("A1", eo("500000 5600000 1000 1 2 3")) +
                     block("A3", eo("500100 5600000 1000 1 2 3"))));
}

// B1's angle overflows once converted from radians. B2's easting 2e301 is above 2^1000, about
// 1.07e301. B3's 1e300 radians come to about 5.7e301 degrees, which is still finite, so only B1
// and B2 are counted as unreadable.
TEST(Exporter, ValuesBeyondWhatStaysFiniteAreUnreadable) {
  // 1e308 radians are beyond a double in degrees; 2^1000 is the limit.
  ExportOptions options = csv_options();
  options.angle_unit = AngleUnit::rad;
  KeptPoses kept;
  Exporter exporter(options, &kept, {0, 0, 0}, true);
  read(block("B1", eo("500000 5600000 1000 1e308 0 0")) +
           block("B2", eo("2e301 5600000 1000 0 0 0")) +
           block("B3", eo("500000 5600000 1000 1e300 0 0")),
       exporter);
  EXPECT_EQ(
      exporter.tally().skipped[static_cast<std::size_t>(Skip::unreadable)], 2U);
  ASSERT_EQ(kept.poses.size(), 1U);
  EXPECT_TRUE(std::isfinite(kept.poses[0].angles_in_degrees[0]));
}

// Each case gives a project and the flag looks_like_degrees() should return; the description is
// printed with any failure. The first four cases carry both sets for each block; the last two
// carry EO only and differ only in whether the values spread beyond one unit.
TEST(Exporter, DegreesToldByTheReportsRule) {
  struct Case {
    const char* what;
    std::string project;
    bool degrees;
  };
  const Case cases[] = {
      {"longitude and latitude, metre heights",
       block("1", given("17.01 51.1 300 0 0 0") +
                      eo("17.0100001 51.1 301.5 0 0 0")) +
           block("2", given("17.5 51.6 300 0 0 0") +
                          eo("17.5 51.6000002 298 0 0 0")) +
           block("3",
                 given("18.9 52.1 300 0 0 0") + eo("18.9 52.1 300.7 0 0 0")),
       true},
      {"all within a unit",
       block("1", given("0.1 0.2 0.3 0 0 0") + eo("0.2 0.3 0.3 0 0 0")), true},
      {"metric",
       block("1", given("512000 5662000 1850 0 0 0") +
                      eo("512001 5662001 1849 0 0 0")),
       false},
      {"small but beyond the range",
       block("1", given("170 95 10 0 0 0") + eo("170.5 95 10 0 0 0")), false},
      {"one set only, all within a unit: no difference is needed",
       block("1", eo("17.01 51.1 300 0 0 0")) +
           block("2", eo("17.02 51.1 300 0 0 0")),
       true},
      {"one set only, spread over more than a unit: nothing to go by",
       block("1", eo("17.01 51.1 300 0 0 0")) +
           block("2", eo("18.5 52.2 300 0 0 0")),
       false},
  };
  for (const Case& c : cases) {
    const ExportOptions options = csv_options();
    Exporter exporter(options, nullptr, {0, 0, 0}, true);
    read(c.project, exporter);
    EXPECT_EQ(exporter.evidence().looks_like_degrees(), c.degrees) << c.what;
  }
}

// Each chunk holds k_chunk pairs interleaved in 2 * k_chunk floats, and the last argument selects
// the first or the second of each pair. Counts 1, 2 and 3 fill part of one chunk, while 9 and 101
// leave a last chunk part full. The first values are quarter steps from 0 to 1.5, so ties are
// common.
TEST(LowerMedianOfPairs, AsNthElementDoesAcrossChunks) {
  std::mt19937 random(5);
  std::uniform_int_distribution<int> small(0, 6);  // many ties
  std::uniform_real_distribution<float> wide(0, 1e6F);
  constexpr std::size_t k_chunk = 4;
  for (std::size_t count : {1U, 2U, 3U, 8U, 9U, 101U}) {
    std::vector<std::unique_ptr<float[]>> chunks;
    std::vector<float> firsts;
    std::vector<float> seconds;
    for (std::size_t i = 0; i < count; ++i) {
      if (i % k_chunk == 0) {
        chunks.push_back(std::make_unique<float[]>(2 * k_chunk));
      }
      const float a = static_cast<float>(small(random)) * 0.25F;
      const float b = wide(random);
      chunks.back()[2 * (i % k_chunk)] = a;
      chunks.back()[2 * (i % k_chunk) + 1] = b;
      firsts.push_back(a);
      seconds.push_back(b);
    }
    for (auto* values : {&firsts, &seconds}) {
      // The lower median sits at index (n - 1) / 2 after nth_element: for 8 values, index 3, the
      // fourth smallest.
      const auto mid = values->begin() +
                       static_cast<std::ptrdiff_t>((values->size() - 1) / 2);
      std::nth_element(values->begin(), mid, values->end());
      EXPECT_EQ(lower_median_of_pairs(chunks, count, k_chunk,
                                      values == &firsts ? 0 : 1),
                *mid)
          << count;
    }
  }
}

}  // namespace
}  // namespace photo2eo
