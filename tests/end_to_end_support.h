#pragma once

// What the end-to-end tests of both programs share: files, the environment
// and the target's line ends.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

namespace end_to_end {

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), {}};
}

inline void write_file(const std::filesystem::path& path,
                       const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

inline std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? "" : value;
}

// PHOTO2EO_TARGET=windows: the programs under test are the Windows builds.
inline bool windows_target() {
  return environment("PHOTO2EO_TARGET") == "windows";
}

// Expected console or file text, with the target's line ends.
inline std::string native(const std::string& text) {
  if (!windows_target()) {
    return text;
  }
  std::string converted;
  for (const char c : text) {
    if (c == '\n') {
      converted += '\r';
    }
    converted += c;
  }
  return converted;
}

// Runs each test in a fresh temporary directory: the program works in work(),
// its console files and other inputs sit beside it in root().
class WorkDirectoryTest : public testing::Test {
 protected:
  void SetUp() override {
    root_ = std::filesystem::temp_directory_path() /
            ("photo2eo_" + std::to_string(std::random_device{}()));
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(work());
  }
  void TearDown() override { std::filesystem::remove_all(root_); }

  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path work() const { return root_ / "work"; }

 private:
  std::filesystem::path root_;
};

}  // namespace end_to_end
