#include "app/conversion_driver.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

namespace photo2eo {
namespace {

namespace fs = std::filesystem;

TEST(ConversionDriverTest, ReadParameterKind) {
  const struct {
    std::string_view answer;
    ParameterKind kind;
    std::string_view unread;
  } cases[] = {
      {"1\n", 1, "\n"},
      {"2\n", 2, "\n"},
      {"\n\n \t2\n", 2, "\n"},
      {"2.5\n", 2, ".5\n"},
      {"2 and more\n", 2, " and more\n"},
      {"2abc\n", 2, "abc\n"},
      {"1abc", 1, "abc"},
      {"+2", 2, ""},
      {"25\n", 25, "\n"},
      {"0", 0, ""},
      {"-1", -1, ""},
      {"32767", 32767, ""},
      {"-32768", -32768, ""},
      {"0000000000000000000002", 2, ""},
      {"32768", 1, ""},
      {"-32769", 1, ""},
      {"999999", 1, ""},
      {"99999999999999999999999999", 1, ""},
      {"abc\n", 1, "abc\n"},
      {"-x", 1, "x"},
      {"+-2", 1, "-2"},
      {"", 1, ""},
      {"\n\n", 1, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    std::istringstream answer{std::string(c.answer)};
    EXPECT_EQ(c.kind, read_parameter_kind(answer));
    answer.clear();
    EXPECT_EQ(c.unread, answer.str().substr(static_cast<std::size_t>(
                            std::max<std::streamoff>(0, answer.tellg()))));
  }
}

// Runs each test in a fresh working directory.
class ConversionDriverRunTest : public testing::Test {
 protected:
  void SetUp() override {
    previous_ = fs::current_path();
    const std::string name =
        testing::UnitTest::GetInstance()->current_test_info()->name();
    dir_ = fs::temp_directory_path() / ("photo2eo_driver_" + name + "_" +
                                        std::to_string(std::random_device{}()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    fs::current_path(dir_);
  }
  void TearDown() override {
    fs::current_path(previous_);
    fs::remove_all(dir_);
  }

  static void write_file(const char* name, const std::string& content) {
    std::ofstream(name, std::ios::binary) << content;
  }
  static std::string read_file(const char* name) {
    std::ifstream file(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
  }

  int run(const std::string& answer) {
    std::istringstream in(answer);
    console_.str("");
    return ConversionDriver(in, console_).run();
  }

  std::ostringstream console_;

 private:
  fs::path previous_;
  fs::path dir_;
};

constexpr std::string_view kDialogue =
    "1: EO_Parameters\n2: GIVEN_Parameters\nWybierz opcje 1 lub 2: ";

TEST_F(ConversionDriverRunTest, ConvertsAndTruncatesTheOutput) {
  write_file("eo.txt", "old content that must go\n");
  write_file("photo",
             "begin photo_parameters 5\n GIVEN_parameters 1 2 3 4 5 6\n");
  EXPECT_EQ(0, run("2\n"));
  EXPECT_EQ(std::string(kDialogue) +
                "Szuka orientacji\nbegin photo_parameters 5\n"
                "Czyta elementy\nGIVEN_parameters\n"
                "1.000 2.000 3.000 4.0000 5.0000 6.0000\n",
            console_.str());
  EXPECT_EQ("5 1.000 2.000 3.000 4.0000 5.0000 6.0000\n", read_file("eo.txt"));
}

TEST_F(ConversionDriverRunTest, MissingInputLeavesNoOutput) {
  EXPECT_EQ(1, run("1\n"));
  EXPECT_EQ(std::string(kDialogue) + "Nie moge otworzyc pliku photo",
            console_.str());
  EXPECT_FALSE(fs::exists("eo.txt"));
}

TEST_F(ConversionDriverRunTest, UncreatableOutputIsReported) {
  write_file("photo", "begin photo_parameters 5\n");
  fs::create_directory("eo.txt");
  EXPECT_EQ(1, run("1\n"));
  EXPECT_EQ(std::string(kDialogue) + "Nie moge otworzyc pliku txt",
            console_.str());
}

}  // namespace
}  // namespace photo2eo
