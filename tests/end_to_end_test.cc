// Runs the built program in fresh temporary directories with piped standard
// input and checks the exact console bytes, "eo.txt" and the exit status.
// The program is started by the shell command in PHOTO2EO_COMMAND, or else by
// the one built with these tests. PHOTO2EO_TARGET=windows says that command
// runs the Windows build (under Wine): its console and "eo.txt" are text with
// CR LF line ends, and the tests that need a Unix file system are skipped.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "tests/end_to_end_support.h"

namespace {

namespace fs = std::filesystem;
using end_to_end::environment;
using end_to_end::native;
using end_to_end::read_file;
using end_to_end::windows_target;
using end_to_end::write_file;
using namespace std::string_literals;

std::string program_command() {
  const std::string command = environment("PHOTO2EO_COMMAND");
  return command.empty() ? PHOTO2EO_BUILT_COMMAND : command;
}

struct Outcome {
  std::string console;
  int status;
  std::optional<std::string> eo;  // nullopt: no "eo.txt" exists
};

const std::string kDialogue =
    "1: EO_Parameters\n2: GIVEN_Parameters\nWybierz opcje 1 lub 2: ";

class EndToEndTest : public end_to_end::WorkDirectoryTest {
 protected:
  void write_photo(const std::string& content) {
    write_file(work() / "photo", content);
  }

  // Runs the program with standard output sent where `console` says (a shell
  // redirection or a pipe into another command) under bash; returns the
  // program's own exit status and "eo.txt".
  Outcome run_with_console(const std::string& answer,
                           const std::string& console) {
    write_file(root() / "answer", answer);
    write_file(root() / "script", "cd '" + work().string() + "' && " +
                                      program_command() +
                                      " < ../answer 2> ../errors " + console +
                                      "\necho ${PIPESTATUS[0]} > ../status\n");
    const int wait_status =
        std::system(("bash '" + (root() / "script").string() + "'").c_str());
    EXPECT_TRUE(WIFEXITED(wait_status));
    EXPECT_EQ("", read_file(root() / "errors"));
    return {"", std::stoi(read_file(root() / "status")),
            read_file(work() / "eo.txt")};
  }

  Outcome run(const std::string& answer, const std::string& arguments = "") {
    write_file(root() / "answer", answer);
    const std::string command = "cd '" + work().string() + "' && " +
                                program_command() + " " + arguments +
                                " < ../answer > ../console 2> ../errors";
    const int wait_status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(wait_status));
    // Every message belongs on standard output.
    EXPECT_EQ("", read_file(root() / "errors"));
    Outcome result{read_file(root() / "console"), WEXITSTATUS(wait_status),
                   std::nullopt};
    // Only a regular file is read back: not a directory, not a device.
    if (fs::is_regular_file(work() / "eo.txt")) {
      result.eo = read_file(work() / "eo.txt");
    }
    return result;
  }
};

const std::string kPhoto =
    "begin photo_parameters 17\n"
    " GIVEN_parameters 100 200 300 0 0 90\n"
    " EO_parameters 101.5 201.25 299.125 0.01 -0.02 90.5\n"
    "end photo_parameters\n";

const std::string kEo = "17 101.500 201.250 299.125 0.0100 -0.0200 90.5000\n";
const std::string kGiven = "17 100.000 200.000 300.000 0.0000 0.0000 90.0000\n";

const std::string kConsoleEo =
    "Szuka orientacji\nbegin photo_parameters 17\n"
    "opcja1\n GIVEN_parameters 100 200 300 0 0 90\n"
    "opcja1\n EO_parameters 101.5 201.25 299.125 0.01 -0.02 90.5\n"
    "Czyta elementy\nEO_parameters\n"
    "101.500 201.250 299.125 0.0100 -0.0200 90.5000\n"
    "Analizuje\n";
const std::string kConsoleGiven =
    "Szuka orientacji\nbegin photo_parameters 17\n"
    "Czyta elementy\nGIVEN_parameters\n"
    "100.000 200.000 300.000 0.0000 0.0000 90.0000\n"
    "Analizuje\n";
const std::string kConsoleNone =
    "Szuka orientacji\nbegin photo_parameters 17\nAnalizuje\n";

TEST_F(EndToEndTest, Answers) {
  const struct {
    std::string answer;
    std::string console;
    std::string eo;
  } cases[] = {
      {"1\n", kConsoleEo, kEo},
      {"2\n", kConsoleGiven, kGiven},
      {"\n\n  2\n", kConsoleGiven, kGiven},
      {"2.5\n", kConsoleGiven, kGiven},
      {"2 then words\n", kConsoleGiven, kGiven},
      {"2abc\n", kConsoleGiven, kGiven},
      {"abc\n", kConsoleEo, kEo},
      {"", kConsoleEo, kEo},
      {"999999\n", kConsoleEo, kEo},
      {"-32769\n", kConsoleEo, kEo},
      {"3\n", kConsoleNone, "17 "},
      {"0\n", kConsoleNone, "17 "},
      {"-1\n", kConsoleNone, "17 "},
      {"25\n", kConsoleNone, "17 "},
  };
  write_photo(kPhoto);
  for (const auto& c : cases) {
    SCOPED_TRACE("answer: " + c.answer);
    const Outcome r = run(c.answer);
    EXPECT_EQ(native(kDialogue + c.console), r.console);
    EXPECT_EQ(native(c.eo), r.eo);
    EXPECT_EQ(0, r.status);
  }
}

TEST_F(EndToEndTest, ArgumentsAreIgnored) {
  write_photo(kPhoto);
  const Outcome r = run("2\n", "--help -o other.txt");
  EXPECT_EQ(native(kDialogue + kConsoleGiven), r.console);
  EXPECT_EQ(native(kGiven), r.eo);
  EXPECT_FALSE(fs::exists(work() / "other.txt"));
}

TEST_F(EndToEndTest, BundledExample) {
  const fs::path examples = PHOTO2EO_EXAMPLES_DIR;
  fs::copy_file(examples / "photo", work() / "photo");
  for (const char* choice : {"1", "2"}) {
    SCOPED_TRACE(choice);
    const Outcome r = run(choice + "\n"s);
    EXPECT_EQ(
        native(read_file(examples / ("console_choice"s + choice + ".txt"))),
        r.console);
    EXPECT_EQ(native(read_file(examples / ("eo_choice"s + choice + ".txt"))),
              r.eo);
    EXPECT_EQ(0, r.status);
  }
}

TEST_F(EndToEndTest, MissingPhotoCreatesNoOutput) {
  const Outcome r = run("1\n");
  EXPECT_EQ(native(kDialogue + "Nie moge otworzyc pliku photo"), r.console);
  EXPECT_EQ(1, r.status);
  EXPECT_EQ(std::nullopt, r.eo);
}

TEST_F(EndToEndTest, OutputThatCannotBeCreated) {
  write_photo(kPhoto);
  fs::create_directory(work() / "eo.txt");
  const Outcome r = run("1\n");
  EXPECT_EQ(native(kDialogue + "Nie moge otworzyc pliku txt"), r.console);
  EXPECT_EQ(1, r.status);
}

TEST_F(EndToEndTest, PhotoThatIsADirectory) {
  fs::create_directory(work() / "photo");
  const Outcome r = run("1\n");
  if (windows_target()) {  // Windows does not open a directory as a file
    EXPECT_EQ(native(kDialogue + "Nie moge otworzyc pliku photo"), r.console);
    EXPECT_EQ(1, r.status);
    EXPECT_EQ(std::nullopt, r.eo);
    return;
  }
  EXPECT_EQ(kDialogue + "Blad odczytu pliku photo\n", r.console);
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("", r.eo);
}

TEST_F(EndToEndTest, FullDiskIsReported) {
  if (windows_target()) {
    GTEST_SKIP() << "needs /dev/full behind a symbolic link";
  }
  const struct {
    std::string name;
    std::string photo;
    std::string answer;
    std::string console;
    int status;
  } cases[] = {
      {"records", kPhoto, "2\n", kConsoleGiven + "Blad zapisu pliku eo.txt\n",
       1},
      {"identifier flushed only at close", kPhoto, "3\n",
       kConsoleNone + "Blad zapisu pliku eo.txt\n", 1},
      {"nothing to write", "no blocks in this file at all\n", "1\n", "", 0},
  };
  fs::create_symlink("/dev/full", work() / "eo.txt");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_photo(c.photo);
    const Outcome r = run(c.answer);
    EXPECT_EQ(native(kDialogue + c.console), r.console);
    EXPECT_EQ(c.status, r.status);
  }
}

TEST_F(EndToEndTest, EmptyPhotoTruncatesOutput) {
  write_photo("");
  write_file(work() / "eo.txt", "records of an earlier run\n");
  const Outcome r = run("1\n");
  EXPECT_EQ(native(kDialogue), r.console);
  EXPECT_EQ(0, r.status);
  EXPECT_EQ("", r.eo);
}

TEST_F(EndToEndTest, MalformedInputLosesNoRecord) {
  const std::string long_line = " remark " + std::string(250, '#') + "\n";
  const struct {
    std::string name;
    std::string photo;
    std::string eo;
  } cases[] = {
      {"long line before later records",
       kPhoto + "begin photo_parameters 18\n" + long_line +
           " EO_parameters 1 2 3 4 5 6\n",
       kEo + "18 1.000 2.000 3.000 4.0000 5.0000 6.0000\n"},
      {"CR LF line ends",
       "begin photo_parameters 17\r\n"
       " EO_parameters 101.5 201.25 299.125 0.01 -0.02 90.5\r\n"
       "end photo_parameters\r\n",
       kEo},
      {"values never carried over",
       kPhoto + "begin photo_parameters 18\n EO_parameters 1 2 abc 4 5 6\n",
       kEo + "18 1.000 2.000 nan nan nan nan\n"},
      {"control bytes are ordinary",
       "begin photo_parameters 16\n \x1a\x04 control bytes in a line\n" +
           kPhoto,
       "16 " + kEo},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_photo(c.photo);
    const Outcome r = run("1\n");
    EXPECT_EQ(native(c.eo), r.eo);
    EXPECT_EQ(0, r.status);
  }
}

// Lines far longer than any buffer reach the console whole, in order.
TEST_F(EndToEndTest, LongLinesAreEchoedWhole) {
  const std::string long_line = " remark " + std::string(200000, '#');
  write_photo("begin photo_parameters 17\n" + long_line + "\n" + long_line +
              "\n EO_parameters 101.5 201.25 299.125 0.01 -0.02 90.5\n");
  const Outcome r = run("1\n");
  EXPECT_EQ(native(kDialogue +
                   "Szuka orientacji\nbegin photo_parameters 17\n"
                   "opcja1\n" +
                   long_line + "\nopcja1\n" + long_line +
                   "\nopcja1\n EO_parameters 101.5 201.25 299.125 0.01 -0.02 "
                   "90.5\nCzyta elementy\nEO_parameters\n"
                   "101.500 201.250 299.125 0.0100 -0.0200 90.5000\n"),
            r.console);
  EXPECT_EQ(native(kEo), r.eo);
}

// A console that goes away (a pipe closed early, a full disk, a closed
// descriptor) neither stops the conversion nor changes its exit status.
TEST_F(EndToEndTest, ConversionOutlivesItsConsole) {
  // Far more console output than a pipe holds.
  std::string photo;
  std::string eo;
  for (int i = 0; i < 12000; ++i) {
    const std::string id = std::to_string(i);
    photo.append("begin photo_parameters ")
        .append(id)
        .append("\n EO_parameters ")
        .append(id)
        .append(" 2 3 4 5 6\n GIVEN_parameters 1 2 3 4 5 6\n")
        .append("end photo_parameters\n");
    eo.append(id).append(" ").append(id).append(
        ".000 2.000 3.000 4.0000 5.0000 6.0000\n");
  }
  write_photo(photo);
  const struct {
    std::string name;
    std::string console;
  } cases[] = {
      {"pipe into head", "| head -1 > /dev/null"},
      {"pipe closed before the first write", "| (exec 0<&-; sleep 1)"},
      {"full disk", "> /dev/full"},
      {"closed descriptor", ">&-"},
      // The files must not take over the closed descriptors.
      {"closed input and output", "<&- >&-"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (windows_target() && c.console != "> /dev/full") {
      continue;  // Wine's pipes and descriptors are not those of Windows
    }
    const Outcome r = run_with_console("1\n", c.console);
    EXPECT_EQ(0, r.status);
    EXPECT_EQ(native(eo), r.eo);
  }
}

// "photo" may be a pipe: what is due for the lines read so far must be
// written before the program waits for more.
TEST_F(EndToEndTest, RecordsAreWrittenWhileThePipeStaysOpen) {
  if (windows_target()) {
    GTEST_SKIP() << "a Unix named pipe is not a pipe a Windows program opens";
  }
  ASSERT_EQ(0, mkfifo((work() / "photo").c_str(), 0600));
  std::thread writer([this] {
    const int fd = open((work() / "photo").c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    const std::string first = kPhoto;
    EXPECT_EQ(static_cast<ssize_t>(first.size()),
              write(fd, first.data(), first.size()));
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (read_file(work() / "eo.txt") != kEo &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(kEo, read_file(work() / "eo.txt"));
    const std::string second =
        "begin photo_parameters 18\n EO_parameters 1 2 3 4 5 6\n";
    EXPECT_EQ(static_cast<ssize_t>(second.size()),
              write(fd, second.data(), second.size()));
    close(fd);
  });
  const Outcome r = run("1\n");
  writer.join();
  EXPECT_EQ(native(kEo + "18 1.000 2.000 3.000 4.0000 5.0000 6.0000\n"), r.eo);
  EXPECT_EQ(0, r.status);
}

}  // namespace
