#include "common/output_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace photo2eo {
namespace {

// A target that cannot be replaced after another was: the message says which
// one already was, and the rest stay as they were.
TEST(OutputFileTest, AFailedReplacementNamesTheOnesAlreadyReplaced) {
  namespace fs = std::filesystem;
  const fs::path directory =
      fs::temp_directory_path() /
      ("photo2eo_outputs_" + std::to_string(std::random_device{}()));
  fs::create_directories(directory);
  const std::string rows = (directory / "rows.csv").string();
  const std::string page = (directory / "page.html").string();
  {
    OutputFile first(rows);
    OutputFile second(page);
    std::string error;
    ASSERT_TRUE(first.prepare(error)) << error;
    ASSERT_TRUE(second.prepare(error)) << error;
    first.stream() << "new rows\n";
    second.stream() << "new page\n";
    // The page's target becomes a folder that is not empty after the check.
    fs::create_directories(directory / "page.html" / "inside");
    EXPECT_FALSE(finish_and_commit({&first, &second}, error));
    EXPECT_EQ(0U, error.find(page + ": ")) << error;
    EXPECT_NE(std::string::npos,
              error.find("(" + rows + " was already replaced)"))
        << error;
  }
  std::ifstream written(rows);
  std::string line;
  std::getline(written, line);
  EXPECT_EQ("new rows", line);
  std::size_t left = 0;
  for (const auto& entry : fs::directory_iterator(directory)) {
    left += entry.path().filename().string().find(".tmp") != std::string::npos;
  }
  EXPECT_EQ(0U, left) << "no temporary file left behind";
  fs::remove_all(directory);
}

}  // namespace
}  // namespace photo2eo
