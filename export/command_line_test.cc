/*
 * Tests parse_export_command_line through a helper that builds a real argv, with a program name in
 * front and a null pointer at the end. One test checks the camera worked out from the size and
 * focal options, and each format's default output and origin. The other checks that each of a list
 * of malformed command lines gives a usage error with a message.
 */
#include "export/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace photo2eo {
namespace {

// `words` is taken by value so that the helper owns the strings whose data() pointers argv holds;
// they stay valid until the parse returns.
ExportParsed parse(std::vector<std::string> words, ExportOptions& options,
                   std::string& error) {
  // The program name becomes argv[0], as a shell would pass it, so the options start at argv[1].
  words.insert(words.begin(), "photo2eo-export");
  std::vector<char*> argv;
  argv.reserve(words.size() + 1);
  for (std::string& word : words) {
    argv.push_back(word.data());
  }
  // argv ends with a null pointer as in main; argc counts only the words, so the terminator is not
  // among them.
  argv.push_back(nullptr);
  return parse_export_command_line(static_cast<int>(words.size()), argv.data(),
                                   options, error);
}

TEST(ExportCommandLine, CameraAndDefaultsOfEachFormat) {
  ExportOptions options;
  std::string error;
  ASSERT_EQ(parse({"-f", "colmap", "--image-size", "6000,4000", "--focal-mm",
                   "50", "--pixel-size-um", "4", "proj"},
                  options, error),
            ExportParsed::run)
      << error;
  ASSERT_TRUE(options.camera);
  EXPECT_EQ(options.camera->width, 6000);
  // 50 mm over 4 µm pixels (0.004 mm) gives 50 / 0.004 = 12500 pixels.
  EXPECT_EQ(options.camera->focal, 12500);
  // With no --principal-point, the centre is half the image size: 6000 / 2 = 3000 and 4000 / 2 =
  // 2000.
  EXPECT_EQ(options.camera->cx, 3000);
  EXPECT_EQ(options.camera->cy, 2000);
  // colmap writes a model folder, named "sparse" when -o is not given.
  EXPECT_EQ(options.output, "sparse");
  EXPECT_EQ(options.origin, OriginChoice::automatic);
  EXPECT_EQ(options.photo, "proj");

  ExportOptions csv;
  ASSERT_EQ(parse({"--format=opk-csv", "--origin", "500000,5600000,0.5",
                   "--angle-unit", "gon", "--axes", "ne", "--set", "given"},
                  csv, error),
            ExportParsed::run)
      << error;
  EXPECT_EQ(csv.output, "opk.csv");
  EXPECT_EQ(csv.origin, OriginChoice::given);
  EXPECT_EQ(csv.origin_value, (Vector3{500000, 5600000, 0.5}));
  EXPECT_EQ(csv.angle_unit, AngleUnit::gon);
  EXPECT_TRUE(csv.northing_first);
  EXPECT_TRUE(csv.given);
  EXPECT_FALSE(csv.camera);

  ExportOptions transforms;
  ASSERT_EQ(parse({"-f", "transforms", "--image-size", "100,50", "--focal-px",
                   "80", "--principal-point", "49.5,24.75", "-o", "t.json"},
                  transforms, error),
            ExportParsed::run);
  // An explicit principal point replaces the centre of the image, which would be 50,25 here.
  EXPECT_EQ(transforms.camera->cx, 49.5);
  EXPECT_EQ(transforms.camera->cy, 24.75);
  EXPECT_EQ(transforms.output, "t.json");
}

TEST(ExportCommandLine, UsageErrors) {
  const std::vector<std::vector<std::string>> cases = {
      {},                                             // no format
      {"-f", "ply"},                                  // no such format
      {"-f", "colmap", "--focal-px", "8000"},         // no image size
      {"-f", "transforms", "--image-size", "10,10"},  // no focal
      {"-f", "colmap", "--image-size", "10,10", "--focal-px", "5", "--focal-mm",
       "5", "--pixel-size-um", "2"},  // two focals
      {"-f", "colmap", "--image-size", "10,10", "--focal-mm", "5"},
      {"-f", "colmap", "--image-size", "10,10", "--focal-mm", "1e-200",
       "--pixel-size-um", "1e200"},  // a focal length of 0 pixels
      {"-f", "colmap", "--image-size", "10.5,10", "--focal-px", "5"},
      {"-f", "colmap", "--image-size", "10,10,10", "--focal-px", "5"},
      {"-f", "colmap", "--image-size", "10,10", "--focal-px", "-5"},
      {"-f", "colmap", "--image-size", "10,10", "--focal-px", "nan"},
      {"-f", "colmap", "--image-size", "10,10", "--focal-px", "5",
       "--image-name", "{id} copy.tif"},  // a space COLMAP splits at
      {"-f", "opk-csv", "--origin", "1,2"},
      {"-f", "opk-csv", "--origin", "1,2,3,"},
      {"-f", "opk-csv", "--angle-unit", "grad"},
      {"-f", "opk-csv", "--axes", "xy"},
      {"-f", "opk-csv", "--set", "both"},
      {"-f", "opk-csv", "--image-name", ""},
      {"-f", "opk-csv", "-o", ""},
      {"-f", "opk-csv", "--bogus"},
      {"-f", "opk-csv", "a", "b"},
  };
  // Each case gets fresh options and error, so one case's leftovers cannot hide another's failure;
  // `joined` names the case that failed.
  for (const auto& words : cases) {
    ExportOptions options;
    std::string error;
    std::string joined;
    for (const auto& w : words) {
      joined += w + ' ';
    }
    EXPECT_EQ(parse(words, options, error), ExportParsed::usage_error)
        << joined;
    EXPECT_FALSE(error.empty()) << joined;
  }
}

}  // namespace
}  // namespace photo2eo
