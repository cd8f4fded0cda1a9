/*
 * Tests number text (round trip and exact forms), JSON escaping, the COLMAP camera, image and
 * point files, the transforms.json header and frame, and the CSV row.
 */
#include "export/pose_writers.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <random>
#include <sstream>
#include <vector>

namespace photo2eo {
namespace {

TEST(AppendNumber, ShortestTextThatReadsBack) {
  std::mt19937_64 random(11);
  std::uniform_real_distribution<double> values(-6e6, 6e6);
  std::uniform_int_distribution<int> exponent(-300, 300);
  // Even steps draw map-sized values; odd steps scale one by 2 raised to a power between -300 and
  // 300.
  for (int i = 0; i < 10000; ++i) {
    // Map coordinates, and doubles of every size.
    const double v = i % 2 == 0 ? values(random)
                                : std::ldexp(values(random), exponent(random));
    std::string text;
    append_number(text, v);
    double back = 0;
    std::from_chars(text.data(), text.data() + text.size(), back);
    EXPECT_EQ(back, v) << text;
  }
  std::string text;
  append_number(text, -0.0);
  text += ' ';
  append_number(text, 5661975.44);
  text += ' ';
  append_number(text, 0.1);
  text += ' ';
  append_number(text, 500000);
  text += ' ';
  append_number(text, 1.5e-7);
  // -0.0 comes out as "0", and 1.5e-7 is spelled out in fixed notation.
  EXPECT_EQ(text, "0 5661975.44 0.1 500000 0.00000015");
}

TEST(FieldText, JsonKeepsEveryName) {
  std::string json;
  append_json_string(json, "a\"b\\c\x01\n\xc4\x99");
  EXPECT_EQ(json, "\"a\\\"b\\\\c\\u0001\\u000a\xc4\x99\"");
}

ExportedPose sample_pose() {
  ExportedPose pose;
  pose.name = "3101.tif";
  pose.position = {-600.25, 300.5, 1.125};
  pose.camera_to_world = camera_to_world(0, 0, 90, AngleUnit::deg);
  pose.angles_in_degrees = {0, 0, 90};
  return pose;
}

TEST(ColmapWriter, ImageLineIsWorldToCameraWithTranslationMinusRC) {
  std::ostringstream cameras;
  std::ostringstream images;
  std::ostringstream points;
  std::ostringstream origin;
  const PinholeCamera camera{6000, 4000, 8000.5, 3000, 2000.25};
  ColmapWriter writer(cameras, images, points, origin, camera,
                      {512000, 5662000, 0.5});
  writer.write(sample_pose());
  writer.write(sample_pose());
  EXPECT_NE(cameras.str().find("\n1 PINHOLE 6000 4000 8000.5 8000.5 3000 "
                               "2000.25\n"),
            std::string::npos);
  EXPECT_EQ(origin.str(), "512000 5662000 0.5\n");
  EXPECT_NE(images.str().find("# Positions less the origin 512000 5662000 "
                              "0.5 (origin.txt)\n"),
            std::string::npos);
  // kappa 90: R_w2c = diag(1, -1, -1) R^T has the rows (0, 1, 0),
  // (1, 0, 0), (0, 0, -1): a half turn about (1, 1, 0), q = (0, h, h, 0);
  // T = -R_w2c C.
  std::istringstream lines(images.str());
  std::string line;
  std::vector<std::string> data;
  while (std::getline(lines, line)) {
    if (!line.starts_with('#')) {
      data.push_back(line);
    }
  }
  // Two images give two data lines each, and the second line of each is empty because no 2-D
  // points are written.
  ASSERT_EQ(data.size(), 4U);
  EXPECT_EQ(data[1], "");
  std::istringstream fields(data[0]);
  int id = 0;
  std::array<double, 7> v{};
  int camera_id = 0;
  std::string name;
  fields >> id >> v[0] >> v[1] >> v[2] >> v[3] >> v[4] >> v[5] >> v[6] >>
      camera_id >> name;
  const double h = std::sqrt(0.5);
  // C = (-600.25, 300.5, 1.125). Row (0, 1, 0) gives 300.5, so TX = -300.5; row (1, 0, 0) gives
  // -600.25, so TY = 600.25; row (0, 0, -1) gives -1.125, so TZ = 1.125.
  const std::array<double, 7> expected = {0, h, h, 0, -300.5, 600.25, 1.125};
  for (std::size_t k = 0; k < 7; ++k) {
    EXPECT_NEAR(v[k], expected[k], 1e-15) << data[0];
  }
  EXPECT_EQ(id, 1);
  EXPECT_EQ(camera_id, 1);
  EXPECT_EQ(name, "3101.tif");
  // The second write gets the next id, 2.
  EXPECT_TRUE(data[2].starts_with("2 ")) << data[2];
  std::istringstream point_lines(points.str());
  while (std::getline(point_lines, line)) {
    EXPECT_TRUE(line.starts_with('#')) << line;
  }
}

// A writer finished with no frames must still give valid JSON with an empty array. For kappa 90,
// camera_to_world has the rows (0, -1, 0), (1, 0, 0), (0, 0, 1), each followed by that axis of the
// position. The CSV row carries the angles in degrees, not the matrix.
TEST(TransformsAndCsv, CarryTheRotationAndTheOrigin) {
  std::ostringstream json;
  TransformsWriter transforms(json, {10, 20, 30, 5, 10}, {1, 2, 3});
  transforms.finish();
  EXPECT_NE(json.str().find("\"applied_transform\": [[1, 0, 0, -1], [0, 1, 0, "
                            "-2], [0, 0, 1, -3]]"),
            std::string::npos);
  EXPECT_NE(json.str().find("\"frames\": []"), std::string::npos);

  std::ostringstream more;
  TransformsWriter with_frames(more, {10, 20, 30, 5, 10}, {0, 0, 0});
  with_frames.write(sample_pose());
  with_frames.finish();
  EXPECT_NE(more.str().find("{\"file_path\": \"3101.tif\", "
                            "\"transform_matrix\": [[0, -1, 0, -600.25], "
                            "[1, 0, 0, 300.5], [0, 0, 1, 1.125], "
                            "[0, 0, 0, 1]]}\n  ]\n}\n"),
            std::string::npos)
      << more.str();

  std::ostringstream csv;
  OpkCsvWriter rows(csv);
  rows.write(sample_pose());
  EXPECT_EQ(
      csv.str(),
      "name,x,y,z,omega,phi,kappa\n3101.tif,-600.25,300.5,1.125,0,0,90\n");
}

}  // namespace
}  // namespace photo2eo
