// Runs the built photo2eo-export in fresh temporary directories: its files,
// messages and exit status, on good projects and on every way a run is
// refused. The program is started by the shell command in
// PHOTO2EO_EXPORT_COMMAND, or else by the one built with these tests;
// PHOTO2EO_TARGET=windows says it is the Windows build (under Wine).

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/end_to_end_support.h"

namespace {

namespace fs = std::filesystem;
using end_to_end::environment;
using end_to_end::native;
using end_to_end::read_file;
using end_to_end::windows_target;
using end_to_end::write_file;

std::string program_command() {
  const std::string command = environment("PHOTO2EO_EXPORT_COMMAND");
  return command.empty() ? PHOTO2EO_EXPORT_BUILT_COMMAND : command;
}

struct Outcome {
  std::string out;
  std::string err;
  int status;
};

std::string block(const std::string& id, const std::string& given,
                  const std::string& eo) {
  std::string text = "begin photo_parameters " + id + " strip 1\n";
  if (!given.empty()) {
    text += " GIVEN_parameters " + given + "\n";
  }
  if (!eo.empty()) {
    text += " EO_parameters " + eo + "\n";
  }
  return text + "end photo_parameters\n";
}

// Two photographs in a projected system, a metre or so apart in the sets.
std::string good_project() {
  return block("P1", "512030.12 5661975.44 1850 0 0 91.2",
               "512031.8824 5661977.0651 1848.1135 0.2 -0.08 91.18") +
         block("P2", "512630.08 5661981.21 1850 0 0 91.2",
               "512628.3377 5661983.9046 1849.6021 -0.15 0.33 91.22");
}

// `count` identifiers, each given to two photographs.
std::string many_repeats(int count) {
  std::string text;
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < count; ++i) {
      std::string id = "R";
      id += std::to_string(i);
      std::string values = "512000 5661000 1800 0 0 ";
      values += std::to_string(round);
      text += block(id, "", values);
    }
  }
  return text;
}

constexpr const char* k_camera = " --image-size 6000,4000 --focal-px 8000";

class ExportTest : public end_to_end::WorkDirectoryTest {
 protected:
  Outcome run(const std::string& arguments, const std::string& input = "") {
    const std::string command = "cd '" + work().string() + "' && " + input +
                                program_command() + " " + arguments +
                                " > ../out 2> ../err";
    const int wait_status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(wait_status));
    return {read_file(root() / "out"), read_file(root() / "err"),
            WEXITSTATUS(wait_status)};
  }
  void project(const std::string& text) { write_file(work() / "photo", text); }
  std::vector<std::string> files() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(work())) {
      names.push_back(fs::relative(entry.path(), work()).generic_string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(ExportTest, EachFormatWritesItsFilesAndSaysWhere) {
  project(good_project());
  const Outcome colmap = run(std::string("-f colmap") + k_camera);
  EXPECT_EQ(colmap.status, 0) << colmap.err;
  EXPECT_EQ(colmap.err, "");
  EXPECT_EQ(colmap.out,
            native("photo2eo-export: 2 photographs written to sparse (colmap, "
                   "origin 512330 5661980 1849)\n"));
  EXPECT_EQ(read_file(work() / "sparse" / "origin.txt"),
            "512330 5661980 1849\n");
  const std::string images = read_file(work() / "sparse" / "images.txt");
  EXPECT_NE(images.find(" 1 P1.tif\n\n2 "), std::string::npos) << images;

  const Outcome transforms = run(std::string("-f transforms") + k_camera +
                                 " --image-name 'img/{id}.jpg' -o t.json");
  EXPECT_EQ(transforms.status, 0) << transforms.err;
  EXPECT_NE(read_file(work() / "t.json").find("\"file_path\": \"img/P2.jpg\""),
            std::string::npos);

  const Outcome csv = run("-f opk-csv --set given");
  EXPECT_EQ(csv.status, 0) << csv.err;
  EXPECT_EQ(read_file(work() / "opk.csv"),
            "name,x,y,z,omega,phi,kappa\n"
            "P1.tif,512030.12,5661975.44,1850,0,0,91.2\n"
            "P2.tif,512630.08,5661981.21,1850,0,0,91.2\n");
  EXPECT_EQ(files(), (std::vector<std::string>{
                         "opk.csv", "photo", "sparse", "sparse/cameras.txt",
                         "sparse/images.txt", "sparse/origin.txt",
                         "sparse/points3D.txt", "t.json"}));
}

TEST_F(ExportTest, WhatCannotBeExportedIsCountedAndNamed) {
  project(good_project() + block("G3", "1 2 3 0 0 0", "") +
          block("U4", "", "512000 5661000 x 0 0 0") +
          block("U5", "", "512000 5661000 1800 0 0") +
          "begin photo_parameters\n EO_parameters 512000 5661000 1800 0 0 "
          "0\nend photo_parameters\n");
  const Outcome outcome = run("-f opk-csv");
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.err,
            native("photo2eo-export: 4 photographs not exported: 1 without EO "
                   "parameters ('G3'); 2 with an EO value that cannot be read "
                   "('U4', 'U5'); 1 with no identifier ('\"\"')\n"));
  EXPECT_NE(outcome.out.find(" 2 photographs written to opk.csv"),
            std::string::npos);
}

TEST_F(ExportTest, RefusedRunsWriteNothingAndKeepWhatWasThere) {
  struct Case {
    const char* what;
    std::string project;
    std::string arguments;
    int status;
    std::string message;  // a part of standard error
  };
  const std::string degrees =
      block("D1", "17.01 51.1 300 0 0 0", "17.0100001 51.1 301.5 0 0 0") +
      block("D2", "17.9 51.6 300 0 0 0", "17.9 51.6000002 298 0 0 0");
  const std::vector<Case> cases = {
      {"no photograph with the set", block("G1", "1 2 3 0 0 0", ""),
       "-f opk-csv", 1, "no photograph in photo has EO parameters"},
      {"repeated identifiers",
       good_project() + block("P1", "", "512000 5661000 1800 0 0 0"),
       "-f opk-csv", 1,
       "1 image name is given to more than one photograph: "
       "'P1.tif'"},
      {"one name for all", good_project(), "-f opk-csv --image-name same.tif",
       1, "'same.tif'"},
      {"more repeated names than are read again at once", many_repeats(300),
       "-f opk-csv", 1,
       "300 image names are given to more than one photograph: 'R"},
      {"degrees", degrees, "-f opk-csv", 1, "look like longitude and latitude"},
      {"degrees in one set only",
       block("D1", "", "17.01 51.1 301.5 0 0 0") +
           block("D2", "", "17.02 51.1 298 0 0 0"),
       "-f colmap --origin none" + std::string(k_camera), 1,
       "look like longitude and latitude"},
      {"a name COLMAP cannot hold",
       good_project() + block("P\x01", "", "512000 5661000 1800 0 0 0"),
       std::string("-f colmap") + k_camera, 1, "'P\\x01.tif'"},
      {"a name JSON cannot hold",
       good_project() + block("P\xff", "", "512000 5661000 1800 0 0 0"),
       std::string("-f transforms -o opk.csv") + k_camera, 1, "'P\\xff.tif'"},
      {"no image size", good_project(), "-f colmap --focal-px 8000", 2,
       "needs --image-size"},
      {"no project", "", "-f opk-csv missing", 1, "cannot read missing"},
      {"the output is the project", good_project(), "-f opk-csv -o photo", 2,
       "is PHOTO"},
  };
  for (const Case& c : cases) {
    project(c.project);
    write_file(work() / "opk.csv", "kept\n");
    const Outcome outcome = run(c.arguments);
    EXPECT_EQ(outcome.status, c.status) << c.what << ": " << outcome.err;
    EXPECT_NE(outcome.err.find(c.message), std::string::npos)
        << c.what << ": " << outcome.err;
    EXPECT_EQ(outcome.out, "") << c.what;
    EXPECT_EQ(read_file(work() / "opk.csv"), "kept\n") << c.what;
    EXPECT_EQ(files(), (std::vector<std::string>{"opk.csv", "photo"}))
        << c.what;
  }
}

TEST_F(ExportTest, ModelFolderKeepsOtherFilesAndRefusesAStaleBinaryModel) {
  project(good_project());
  fs::create_directory(work() / "sparse");
  write_file(work() / "sparse" / "notes.txt", "mine\n");
  write_file(work() / "sparse" / "images.txt", "old\n");
  ASSERT_EQ(run(std::string("-f colmap") + k_camera).status, 0);
  EXPECT_EQ(read_file(work() / "sparse" / "notes.txt"), "mine\n");
  EXPECT_NE(read_file(work() / "sparse" / "images.txt"), "old\n");

  const std::string before = read_file(work() / "sparse" / "images.txt");
  write_file(work() / "sparse" / "images.bin", "");
  project(good_project() + block("P3", "", "512000 5661000 1800 0 0 0"));
  const Outcome stale = run(std::string("-f colmap") + k_camera);
  EXPECT_EQ(stale.status, 1);
  EXPECT_NE(stale.err.find("holds images.bin"), std::string::npos) << stale.err;
  EXPECT_EQ(read_file(work() / "sparse" / "images.txt"), before);
}

TEST_F(ExportTest, FarFromTheOriginWarnsOfSinglePrecision) {
  project(good_project());
  const Outcome far = run(std::string("-f colmap --origin none") + k_camera);
  EXPECT_EQ(far.status, 0);
  EXPECT_NE(far.err.find("warning: positions reach 5661984 units from "
                         "the origin, where a reader that keeps them in "
                         "single precision rounds them to steps of 0.5 units"),
            std::string::npos)
      << far.err;
  EXPECT_EQ(run("-f opk-csv").err, "");  // positions as they are
}

TEST_F(ExportTest, APipeTakesOneReadingOnly) {
  if (windows_target()) {
    GTEST_SKIP() << "needs a shell pipe into the program";
  }
  write_file(root() / "project", good_project());
  const Outcome automatic = run(
      std::string("-f colmap") + k_camera + " /dev/stdin", "cat ../project | ");
  EXPECT_EQ(automatic.status, 2);
  EXPECT_NE(automatic.err.find("--origin auto reads PHOTO twice"),
            std::string::npos)
      << automatic.err;
  const Outcome none = run(std::string("-f colmap --origin 512000,5661000,0") +
                               k_camera + " /dev/stdin",
                           "cat ../project | ");
  EXPECT_EQ(none.status, 0) << none.err;
  EXPECT_EQ(read_file(work() / "sparse" / "origin.txt"), "512000 5661000 0\n");
}

}  // namespace
