// Runs the built photo2eo-report in fresh temporary directories and checks
// its summary, page, CSV, messages and exit status. The program is started by
// the shell command in PHOTO2EO_REPORT_COMMAND, or else by the one built with
// these tests; PHOTO2EO_TARGET=windows says it is the Windows build (under
// Wine): its summary then has CR LF line ends, and the tests that need a Unix
// file system are skipped.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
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
  const std::string command = environment("PHOTO2EO_REPORT_COMMAND");
  return command.empty() ? PHOTO2EO_REPORT_BUILT_COMMAND : command;
}

std::size_t count_lines(const std::string& text) {
  std::size_t lines = 0;
  for (const char c : text) {
    lines += c == '\n' ? 1 : 0;
  }
  return lines;
}

struct Outcome {
  std::string out;
  std::string err;
  int status;
};

class ReportTest : public end_to_end::WorkDirectoryTest {
 protected:
  Outcome run(const std::string& arguments) {
    const std::string command = "cd '" + work().string() +
                                "' && umask 022 && " + program_command() + " " +
                                arguments + " > ../out 2> ../err";
    const int wait_status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(wait_status));
    return {read_file(root() / "out"), read_file(root() / "err"),
            WEXITSTATUS(wait_status)};
  }

  // Runs with standard output sent where `console` says, under bash; the
  // program's own status even behind a pipe.
  Outcome run_with_console(const std::string& arguments,
                           const std::string& console,
                           const std::string& before = "") {
    write_file(root() / "script",
               "cd '" + work().string() + "' && umask 022 && " + before +
                   program_command() + " " + arguments + " 2> ../err " +
                   console + "\necho ${PIPESTATUS[0]} > ../status\n");
    const int wait_status =
        std::system(("bash '" + (root() / "script").string() + "'").c_str());
    EXPECT_TRUE(WIFEXITED(wait_status));
    return {"", read_file(root() / "err"),
            std::stoi(read_file(root() / "status"))};
  }

  // The names in the working directory, sorted.
  std::vector<std::string> files() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(work())) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
};

// tests/fixtures/photo: twelve photographs used in statistics with dX 0.03,
// dY -0.04, dZ +-0.02 (six each way), but 01_0007 with dX 0.6, dY 0.8, dZ
// 0.02; 01_0001's kappa goes from 359.9 to 0.1. Worked out by hand:
// 01_0007 is the one outlier (dXY 1.0 against 0.05): left out of the table
// and the agreement figures. Over the other eleven: dX 0.03, dY -0.04, dXY
// 0.05, dXYZ sqrt(0.05^2 + 0.02^2) = 0.0539, each its rms and mean with std
// 0; dZ six times -0.02 and five times 0.02: mean -0.02 / 11 = -0.0018, rms
// 0.0200, std sqrt((6 * 0.0182^2 + 5 * 0.0218^2) / 10) = 0.0209; dkappa 0.2
// once: mean 0.0182, rms sqrt(0.04 / 11) = 0.0603, std sqrt((10 * 0.0182^2 +
// 0.1818^2) / 10) = 0.0603. With the outlier kept: rms dXY sqrt(1.0275 /
// 12) = 0.2926, rms dZ 0.0200.
// One flight line (01_0001 to 02_0004, the outlier in it): no shift Z from
// one line, no horizontal terms from one direction. Agreement: RMSEx 0.03
// and RMSEy 0.04 (a ratio of 0.75), RMSEr 0.05, CE90 = 2.1460 * 0.035, CE95
// = 2.4477 * 0.035, LE90 = 1.6449 * 0.0200, LE95 = 1.96 * 0.0200.
const std::string kFixtureSummary =
    "photographs             17\n"
    "with EO and GIVEN       13\n"
    "EO only                  1\n"
    "GIVEN only               1\n"
    "neither                  2\n"
    "used in statistics      12\n"
    "unreadable values        1\n"
    "repeated in a block      1\n"
    "repeated identifiers     1\n"
    "\n"
    "component     n       rms      mean       max  at            std\n"
    "dX           11    0.0300    0.0300    0.0300  01_0001    0.0000\n"
    "dY           11    0.0400   -0.0400   -0.0400  01_0001    0.0000\n"
    "dZ           11    0.0200   -0.0018    0.0200  01_0001    0.0209\n"
    "dXY          11    0.0500    0.0500    0.0500  01_0001    0.0000\n"
    "dXYZ         11    0.0539    0.0539    0.0539  01_0001    0.0000\n"
    "domega       11    0.0000    0.0000    0.0000  01_0001    0.0000\n"
    "dphi         11    0.0000    0.0000    0.0000  01_0001    0.0000\n"
    "dkappa       11    0.0603    0.0182    0.2000  01_0001    0.0603\n"
    "outliers left out: 1 (with them: rms dXY 0.2926, rms dZ 0.0200)\n"
    "\n"
    "flight lines             1\n"
    "\n"
    "systematic     estimate  std.error         p\n"
    "shift E             n/a        n/a       n/a\n"
    "shift N             n/a        n/a       n/a\n"
    "shift Z             n/a        n/a       n/a\n"
    "along-track         n/a        n/a       n/a\n"
    "cross-track         n/a        n/a       n/a\n"
    "residual rms        n/a\n"
    "outliers left out: 1 (with them: rms dXY 0.2926, rms dZ 0.0200)\n"
    "\n"
    "agreement (NSSDA formulas)\n"
    "RMSEx            0.0300\n"
    "RMSEy            0.0400\n"
    "RMSEr            0.0500\n"
    "CE90             0.0751\n"
    "CE95             0.0857\n"
    "RMSEz            0.0200\n"
    "LE90             0.0329\n"
    "LE95             0.0392\n"
    "outliers left out: 1 (with them: rms dXY 0.2926, rms dZ 0.0200)\n";

// The README shows the summary of the bundled block as it is.
TEST_F(ReportTest, ReadmeShowsTheBlocksSummary) {
  const fs::path sources = fs::path(PHOTO2EO_TESTS_DIR).parent_path();
  fs::copy_file(sources / "examples" / "block" / "photo", work() / "photo");
  const Outcome r = run("");
  EXPECT_EQ(0, r.status);
  const std::string readme = read_file(sources / "README.md");
  const std::string command =
      "build/photo2eo-report -o block-report.html --csv block.csv "
      "examples/block/photo";
  const std::size_t at = readme.find(command);
  ASSERT_NE(std::string::npos, at) << "the command the README gives";
  const std::size_t begin = readme.find("```\n", readme.find("summary:", at));
  ASSERT_NE(std::string::npos, begin);
  const std::size_t end = readme.find("```", begin + 4);
  EXPECT_EQ(r.out, native(readme.substr(begin + 4, end - begin - 4)));
}

TEST_F(ReportTest, FixtureSummaryPageAndCsv) {
  fs::copy_file(fs::path(PHOTO2EO_TESTS_DIR) / "fixtures" / "photo",
                work() / "photo");
  const Outcome r = run("--csv photo.csv");
  EXPECT_EQ(0, r.status);
  EXPECT_EQ("", r.err);
  EXPECT_EQ(native(kFixtureSummary), r.out);

  const std::string csv = read_file(work() / "photo.csv");
  EXPECT_EQ(18U, count_lines(csv)) << "a header and one row per photograph";
  for (const std::string row : {
           "identifier,x,y,z,dx,dy,dz,domega,dphi,dkappa,line,along,cross,"
           "outlier,area\n",
           // along (0.03, -0.04) . (2, 1) / sqrt(5), across (0.03, -0.04) .
           // (1, -2) / sqrt(5): the line runs 1400 east, 700 north
           "\n01_0001,500100.030000,5600049.960000,1500.020000,0.030000,"
           "-0.040000,0.020000,0.00000000,0.00000000,0.20000000,1,0.008944,"
           "0.049193,0,1\n",
           // the outlier is in its line: lines are found before outliers
           "\n01_0007,500700.600000,5600350.800000,1500.020000,0.600000,"
           "0.800000,0.020000,0.00000000,0.00000000,0.00000000,1,0.894427,"
           "-0.447214,1,1\n",
           "\n02_0001,501300.000000,5600650.000000,1500.000000,,,,,,,1,,,0,1\n",
           "\n02_0002,,,,,,,,,,1,,,0,1\n",
           "\n02_0003,,,,,,,,,,,,,0,0\n",
           "\n02_0004,501500.000000,5600750.000000,1500.000000,0.000000,"
           "0.000000,0.000000,0.00000000,,,1,,,0,1\n",
           "\n01_0003,,,,,,,,,,,,,0,0\n",
       }) {
    EXPECT_NE(std::string::npos, csv.find(row)) << row;
  }

  const std::string page = read_file(work() / "photo-report.html");
  const std::string outlier_row =
      "<tr><td>01_0007</td><td>0.6000</td><td>0.8000</td><td>0.0200</td>"
      "<td>1.0000</td>";
  for (const std::string& part : {
           // the outlier, ringed on the map and listed
           std::string("stroke='#d00' stroke-width='2'/>\n<text"),
           outlier_row,
           // the lists
           std::string("<tr><td>02_0001</td><td>GIVEN</td></tr>"),
           std::string("<tr><td>02_0002</td><td>EO</td></tr>"),
           std::string("<tr><td>02_0003</td><td>EO and GIVEN</td></tr>"),
           std::string("<tr><td>02_0004</td><td>EO 5, EO 6</td></tr>"),
           std::string("<tr><td>01_0012</td><td>2, 1</td></tr>"),
           std::string("<tr><td>01_0003</td><td>2</td></tr>"),
           std::string("Drawn: 15 photographs with a position, in 1 area"),
       }) {
    EXPECT_NE(std::string::npos, page.find(part)) << part;
  }
  EXPECT_EQ(std::string::npos, page.find("<tr><td>01_0006</td><td>0.0300"))
      << "only the blunder is an outlier";
}

// The GeoJSON: a point for each photograph with a position, the CRS named
// as GDAL reads it, and a warning where positions are no longitudes.
TEST_F(ReportTest, GeoJsonOfTheFixture) {
  fs::copy_file(fs::path(PHOTO2EO_TESTS_DIR) / "fixtures" / "photo",
                work() / "photo");
  Outcome r = run("--geojson p.geojson --crs EPSG:2180");
  EXPECT_EQ(0, r.status);
  EXPECT_EQ("", r.err);
  EXPECT_NE(std::string::npos,
            r.out.find(native("crs               EPSG:2180\n")));
  std::string json = read_file(work() / "p.geojson");
  EXPECT_EQ(0U, json.find("{\"type\":\"FeatureCollection\",\"crs\":{\"type\":"
                          "\"name\",\"properties\":{\"name\":"
                          "\"urn:ogc:def:crs:EPSG::2180\"}},\"features\":["));
  std::size_t features = 0;
  for (std::size_t at = 0;
       (at = json.find(R"({"type":"Feature",)", at)) != std::string::npos;
       ++at) {
    ++features;
  }
  EXPECT_EQ(15U, features) << "the photographs with a position";
  EXPECT_NE(std::string::npos,
            json.find("\"coordinates\":[500700.6,5600350.8,1500.02]},"
                      "\"properties\":{\"identifier\":\"01_0007\",\"line\":1,"
                      "\"used\":true,\"outlier\":true,\"area\":1,"
                      "\"given_e\":500700.000000,"
                      "\"given_n\":5600350.000000,\"given_z\":1500.000000,"
                      "\"de\":0.600000,\"dn\":0.800000,\"dz\":0.020000,"
                      "\"dxy\":1.000000,\"domega\":0.00000000,"
                      "\"dphi\":0.00000000,\"dkappa\":0.00000000,"
                      "\"along\":0.894427,\"cross\":-0.447214}}"));
  EXPECT_NE(std::string::npos,
            json.find("\"identifier\":\"02_0001\",\"line\":1,\"used\":false,"
                      "\"outlier\":false,\"area\":1,\"given_e\":null,"
                      "\"given_n\":null,"
                      "\"given_z\":null,\"de\":null"));
  EXPECT_NE(std::string::npos,
            read_file(work() / "photo-report.html")
                .find("Coordinate reference system: <code>EPSG:2180</code>"));
  // Without --crs, positions in metres draw a warning; the status stays 0.
  r = run("--geojson p.geojson");
  EXPECT_EQ(0, r.status);
  EXPECT_EQ(0U, r.err.find("photo2eo-report: warning: GIS programs take "
                           "GeoJSON without --crs as longitude and latitude"))
      << r.err;
  EXPECT_EQ(1U, count_lines(r.err));
  EXPECT_EQ(std::string::npos, read_file(work() / "p.geojson").find("\"crs\""));
  EXPECT_EQ(std::string::npos, r.out.find("crs "));
}

// --crs is looked up in PROJ's database: the page names the system's kind
// and unit; a deprecated one is taken with a warning naming its replacement.
TEST_F(ReportTest, CrsFromTheDatabase) {
  fs::copy_file(fs::path(PHOTO2EO_TESTS_DIR) / "fixtures" / "photo",
                work() / "photo");
  const struct {
    std::string crs;
    std::string warning;  // empty for none
    std::string page;
  } cases[] = {
      {"EPSG:2180", "", "<code>EPSG:2180</code> (projected, metre)."},
      {"EPSG:2227", "", "<code>EPSG:2227</code> (projected, US survey foot)."},
      {"EPSG:4807", "", "<code>EPSG:4807</code> (geographic 2D, grad)."},
      {"IGNF:LAMB93", "", "<code>IGNF:LAMB93</code> (projected, metre)."},
      {"EPSG:7407", "",
       "<code>EPSG:7407</code> (compound: EPSG:32037 (projected, US survey "
       "foot), heights in US survey foot)."},
      {"EPSG:2156",
       "photo2eo-report: warning: EPSG:2156 is deprecated; its replacement "
       "is EPSG:2195\n",
       "<code>EPSG:2156</code> (projected, metre)."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.crs);
    const Outcome r = run("--geojson p.geojson --crs " + c.crs);
    EXPECT_EQ(0, r.status);
    EXPECT_EQ(native(c.warning), r.err);
    EXPECT_NE(std::string::npos,
              r.out.find(native("crs               " + c.crs + "\n")));
    EXPECT_NE(std::string::npos,
              read_file(work() / "photo-report.html")
                  .find("<p>Coordinate reference system: " + c.page + "</p>"));
    const std::string urn =
        "urn:ogc:def:crs:" + c.crs.substr(0, c.crs.find(':')) +
        "::" + c.crs.substr(c.crs.find(':') + 1);
    EXPECT_NE(std::string::npos, read_file(work() / "p.geojson").find(urn));
  }
}

// Lines flown east and west in turn with a shift, an along-track and a
// cross-track term and some scatter: the summary finds each term within
// three standard errors, the page says what each is consistent with, the CSV
// numbers the lines. (Under Wine too: the arithmetic is the same.)
TEST_F(ReportTest, FlightLinesAndSystematicTerms) {
  std::string photo;
  for (int line = 0; line < 6; ++line) {
    const double u = line % 2 == 0 ? 1 : -1;
    for (int k = 0; k < 8; ++k) {
      const double e = 500000 + 100.0 * (u > 0 ? k : 7 - k);
      const double n = 5600000 + 300.0 * line;
      const double scatter = 0.01 * std::sin(1.7 * k + 0.3 * line);
      std::ostringstream block;
      block.precision(12);
      block << "begin photo_parameters L" << line + 1 << '_' << k + 1
            << "\n GIVEN_parameters " << e << ' ' << n << " 1000 0 0 0"
            << "\n EO_parameters " << e + 0.05 + 0.3 * u + scatter << ' '
            << n - 0.02 - 0.1 * u - scatter << ' ' << 1000.1 + scatter
            << " 0 0 0\n";
      photo += block.str();
    }
  }
  write_file(work() / "photo", photo);
  const Outcome r = run("--csv rows.csv");
  ASSERT_EQ(0, r.status);
  EXPECT_NE(std::string::npos,
            r.out.find(native("flight lines             6\n")));
  const struct {
    const char* row;
    double truth;
  } terms[] = {{"shift E", 0.05},
               {"shift N", -0.02},
               {"shift Z", 0.1},
               {"along-track", 0.3},
               {"cross-track", 0.1}};
  for (const auto& term : terms) {
    SCOPED_TRACE(term.row);
    const std::size_t at = r.out.find(std::string("\n") + term.row);
    ASSERT_NE(std::string::npos, at) << r.out;
    std::istringstream row(r.out.substr(at + 1 + std::strlen(term.row)));
    double estimate = 0;
    double error = 0;
    ASSERT_TRUE(row >> estimate >> error) << r.out;
    EXPECT_LE(std::abs(estimate - term.truth), 3 * error + 0.0001);
  }
  const std::string page = read_file(work() / "photo-report.html");
  EXPECT_NE(std::string::npos, page.find("<li>along-track 0."))
      << "explained on the page";
  EXPECT_NE(std::string::npos, page.find("consistent with a lever arm across"));
  const std::string csv = read_file(work() / "rows.csv");
  EXPECT_NE(std::string::npos, csv.find("\nL2_1,")) << csv;
  const std::string second = csv.substr(csv.find("\nL2_1,") + 1);
  EXPECT_NE(std::string::npos, second.substr(0, second.find('\n')).find(",2,"))
      << "the second line's number";
}

// A file without a photograph is no project: nothing is written or
// replaced. Photographs without a pair of sets to compare are reported, with
// a warning.
TEST_F(ReportTest, NothingToReport) {
  std::string noise;
  std::mt19937 random(7);
  for (int k = 0; k < 50000; ++k) {
    noise += static_cast<char>(random() & 0xFFU);
  }
  for (const std::string& content :
       {std::string(), noise, std::string("end photo_parameters\n")}) {
    write_file(work() / "photo", content);
    write_file(work() / "photo-report.html", "an earlier page\n");
    const Outcome r = run("--csv rows.csv");
    EXPECT_EQ(1, r.status);
    EXPECT_EQ("", r.out);
    EXPECT_EQ(native("photo2eo-report: no photograph in photo\n"), r.err);
    EXPECT_EQ((std::vector<std::string>{"photo", "photo-report.html"}),
              files());
    EXPECT_EQ("an earlier page\n", read_file(work() / "photo-report.html"));
  }

  write_file(work() / "photo",
             "begin photo_parameters a\n EO_parameters 1 2 3 4 5 6\n"
             "begin photo_parameters b\n GIVEN_parameters 1 2 3 4 5 6\n"
             "begin photo_parameters c\n EO_parameters 1 2 3 4 5 6\n"
             " GIVEN_parameters 1 2 3 4 5 x\n");
  const Outcome r = run("");
  EXPECT_EQ(0, r.status);
  EXPECT_EQ(native("photo2eo-report: warning: nothing to compare: no "
                   "photograph has both an EO and a GIVEN set that can be "
                   "read\n"),
            r.err);
  EXPECT_NE(std::string::npos,
            r.out.find(native("photographs              3\n")));
  EXPECT_NE(
      std::string::npos,
      r.out.find(native(
          "dXY           0         -         -         -  -          -\n")));
  EXPECT_NE(std::string::npos, read_file(work() / "photo-report.html")
                                   .find("<p class='warning'>Nothing to "
                                         "compare: no photograph has both"));
}

// The largest difference keeps its sign; a value that rounds to zero has
// none, in every output.
TEST_F(ReportTest, NumbersAsTheyAre) {
  std::string photo;
  for (int k = 0; k < 4; ++k) {
    photo += "begin photo_parameters p" + std::to_string(k) +
             "\n GIVEN_parameters " + std::to_string(1000 + 100 * k) +
             " 2000 300 1 2 3\n EO_parameters " +
             (k == 2 ? std::to_string(995 + 100 * k)
                     : std::to_string(1000 + 100 * k) + ".0000000001") +
             " 1999.9999999999 299.9999999999 1 2 2.9999999999\n";
  }
  // A position of negative zeros, with no GIVEN set to compare.
  photo += "begin photo_parameters origin\n EO_parameters -0 -0 -0 1 2 3\n";
  write_file(work() / "photo", photo);
  // At factor 3, p2 would be an outlier and leave the table: kept in here.
  const Outcome r = run(
      "--csv rows.csv --geojson p.geojson --crs EPSG:2180 --outlier-factor 10");
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_NE(std::string::npos,
            r.out.find(native("dX            4    2.5000   -1.2500   -5.0000")))
      << r.out;
  EXPECT_NE(std::string::npos,
            read_file(work() / "photo-report.html")
                .find("<td>-1.2500</td><td>-5.0000</td><td>p2</td>"));
  for (const std::string& output :
       {r.out, read_file(work() / "rows.csv"), read_file(work() / "p.geojson"),
        read_file(work() / "photo-report.html")}) {
    for (const char* zero :
         {"-0,", "-0.0", "-0<", "-0 ", "-0'", "-0\n", "-0]", "[-0"}) {
      EXPECT_EQ(std::string::npos, output.find(zero)) << zero << " in\n"
                                                      << output;
    }
  }
  EXPECT_NE(std::string::npos,
            read_file(work() / "rows.csv")
                .find("\np0,1000.000000,2000.000000,300.000000,0.000000,"
                      "0.000000,0.000000,0.00000000,0.00000000,0.00000000,"));
}

// A device is written where it stands, never replaced: /dev/null, NUL.
TEST_F(ReportTest, DevicesAreWrittenInPlace) {
  fs::copy_file(fs::path(PHOTO2EO_TESTS_DIR) / "fixtures" / "photo",
                work() / "photo");
  // As root, a node of its own: a fault here must not replace /dev/null.
  std::string device = windows_target() ? "NUL" : "/dev/null";
  if (!windows_target() && geteuid() == 0 &&
      mknod((root() / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) {
    device = (root() / "null").string();
  }
  const Outcome r = run("-o " + device + " --csv " + device + " --geojson " +
                        device + " --crs EPSG:2180");
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_EQ("", r.err);
  EXPECT_EQ(0U, r.out.find(native("photographs             17\n"))) << r.out;
  EXPECT_NE(std::string::npos,
            r.out.find(native("\nLE95             0.0392\n")));
  EXPECT_EQ(std::vector<std::string>{"photo"}, files());
  if (!windows_target()) {
    struct stat info {};
    ASSERT_EQ(0, stat(device.c_str(), &info));
    EXPECT_TRUE(S_ISCHR(info.st_mode)) << device << " is still a device";
  }
}

TEST_F(ReportTest, HelpAndVersion) {
  Outcome r = run("--help");
  EXPECT_EQ(0, r.status);
  EXPECT_EQ(0U, r.out.find("Usage: photo2eo-report [OPTIONS] [PHOTO]"));
  r = run("--version");
  EXPECT_EQ(0, r.status);
  EXPECT_EQ(native("photo2eo-report " PHOTO2EO_VERSION "\n"), r.out);
}

// The first line of standard error names the option as it was typed.
TEST_F(ReportTest, UsageErrors) {
  write_file(work() / "photo", "begin photo_parameters 1\n");
  write_file(work() / "old.html", "an earlier page\n");
  const struct {
    std::string arguments;
    std::string message;
  } cases[] = {
      {"-o", "option '-o' needs an argument"},
      {"--output", "option '--output' needs an argument"},
      {"--csv", "option '--csv' needs an argument"},
      {"-o x.html --angle-unit", "option '--angle-unit' needs an argument"},
      {"--axes", "option '--axes' needs an argument"},
      {"--outlier-factor", "option '--outlier-factor' needs an argument"},
      {"--geojson", "option '--geojson' needs an argument"},
      {"--crs", "option '--crs' needs an argument"},
      {"--crs 'not a crs'",
       "--crs: 'not a crs' is not AUTHORITY:CODE (letters, a colon, then "
       "letters, digits or _, as in EPSG:2180 or IGNF:LAMB93)"},
      {"--crs EPSG:",
       "--crs: 'EPSG:' is not AUTHORITY:CODE (letters, a colon, then "
       "letters, digits or _, as in EPSG:2180 or IGNF:LAMB93)"},
      {"--crs EPSG:999999",
       "--crs: 'EPSG:999999' is not a coordinate reference system known here "
       "(EPSG dataset " PHOTO2EO_EPSG_VERSION
       ", and the ESRI and IGNF entries of PROJ's database)"},
      {"--crs=epsg:4978",
       "--crs: 'epsg:4978' is geocentric: the report needs a horizontal "
       "position (a projected, geographic or compound system)"},
      {"--crs EPSG:5703",
       "--crs: 'EPSG:5703' is vertical only: the report needs a horizontal "
       "position (a projected, geographic or compound system)"},
      {"--crs ESRI:54009",
       "--crs: 'ESRI:54009' cannot be used: PROJ's database holds it only as "
       "a definition in text"},
      {"--geojson photo",
       "the GeoJSON is PHOTO: 'photo' and 'photo' are the "
       "same file"},
      {"-o a.html --geojson ./a.html",
       "the GeoJSON is the page: './a.html' and 'a.html' are the same file"},
      {"--csv b.csv --geojson b.csv",
       "the GeoJSON is the CSV: 'b.csv' and 'b.csv' are the same file"},
      {"--colour", "unknown option '--colour'"},
      {"--colour=red", "unknown option '--colour'"},
      {"-x", "unknown option '-x'"},
      {"--out x", "option '--out' is ambiguous"},
      {"--help=all", "option '--help' takes no argument"},
      {"--angle-unit grad", "--angle-unit: 'grad' is not deg, gon or rad"},
      {"--axes xy", "--axes: 'xy' is not en or ne"},
      {"--outlier-factor 0", "--outlier-factor: '0' is not a positive number"},
      {"--outlier-factor 3x",
       "--outlier-factor: '3x' is not a positive number"},
      {"photo other", "one project file at most, not 'other' too"},
      {"-o photo", "the page is PHOTO: 'photo' and 'photo' are the same file"},
      {"-o ./photo photo",
       "the page is PHOTO: './photo' and 'photo' are the same file"},
      {"--csv ../work/photo",
       "the CSV is PHOTO: '../work/photo' and 'photo' are the same file"},
      {"-o new.html --csv ./new.html",
       "the CSV is the page: './new.html' and 'new.html' are the same file"},
      {"-o old.html --csv ./old.html",
       "the CSV is the page: './old.html' and 'old.html' are the same file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    const Outcome r = run(c.arguments);
    EXPECT_EQ(2, r.status);
    EXPECT_EQ("", r.out);
    EXPECT_EQ(native("photo2eo-report: " + c.message + "\n"),
              r.err.substr(0, r.err.find('\n') + 1));
    EXPECT_NE(std::string::npos, r.err.find("Usage: ")) << r.err;
    EXPECT_EQ((std::vector<std::string>{"old.html", "photo"}), files());
  }
}

TEST_F(ReportTest, SameFileThroughALink) {
  if (windows_target()) {
    GTEST_SKIP() << "needs a Unix symbolic link";
  }
  write_file(work() / "photo", "begin photo_parameters 1\n");
  fs::create_symlink("photo", work() / "link");
  const Outcome r = run("-o link");
  EXPECT_EQ(2, r.status);
  EXPECT_NE(std::string::npos, r.err.find("the page is PHOTO"));
  EXPECT_EQ("begin photo_parameters 1\n", read_file(work() / "photo"));
}

TEST_F(ReportTest, UnreadableProject) {
  fs::create_directory(work() / "folder");
  const struct {
    std::string arguments;
    std::string message;
  } cases[] = {
      {"", "photo2eo-report: cannot read photo: "},
      {"missing", "photo2eo-report: cannot read missing: "},
      {"folder", "photo2eo-report: cannot read folder: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    const Outcome r = run(c.arguments);
    EXPECT_EQ(1, r.status);
    EXPECT_EQ("", r.out);
    EXPECT_EQ(0U, r.err.find(c.message)) << r.err;
    EXPECT_EQ(1U, count_lines(r.err)) << r.err;
    EXPECT_EQ(std::vector<std::string>{"folder"}, files());
  }
}

// An output that cannot be written is found before the project is read:
// nothing is written, no earlier file replaced, no temporary file left.
TEST_F(ReportTest, UnwritableOutput) {
  write_file(work() / "photo", "begin photo_parameters 1\n");
  write_file(work() / "page.html", "an earlier page\n");
  write_file(work() / "rows.csv", "old rows\n");
  fs::create_directory(work() / "folder.html");
  const struct {
    std::string arguments;
    std::string message;
  } cases[] = {
      {"-o missing/page.html", "cannot write missing/page.html: "},
      {"-o folder.html", "cannot write folder.html: "},
      {"-o page.html --csv missing/rows.csv",
       "cannot write missing/rows.csv: "},
      {"-o page.html --csv folder.html", "cannot write folder.html: "},
      // The CSV could be written, the page not: the CSV stays as it was.
      {"-o folder.html --csv rows.csv", "cannot write folder.html: "},
      {"-o missing/page.html --csv rows.csv",
       "cannot write missing/page.html: "},
      // Checked before the project is read, which does not exist here.
      {"-o folder.html absent", "cannot write folder.html: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    const Outcome r = run(c.arguments);
    EXPECT_EQ(1, r.status);
    EXPECT_EQ("photo2eo-report: " + c.message,
              r.err.substr(0, 17 + c.message.size()));
    EXPECT_EQ(1U, count_lines(r.err)) << r.err;
    EXPECT_EQ("", r.out);
    EXPECT_EQ((std::vector<std::string>{"folder.html", "page.html", "photo",
                                        "rows.csv"}),
              files());
    EXPECT_EQ("an earlier page\n", read_file(work() / "page.html"));
    EXPECT_EQ("old rows\n", read_file(work() / "rows.csv"));
  }
}

// The summary comes last: when it cannot be shown the files are whole and
// the status says it failed.
TEST_F(ReportTest, SummaryThatCannotBeWritten) {
  fs::copy_file(fs::path(PHOTO2EO_TESTS_DIR) / "fixtures" / "photo",
                work() / "photo");
  ASSERT_EQ(0, run("--csv rows.csv").status);
  const std::string page = read_file(work() / "photo-report.html");
  const std::string rows = read_file(work() / "rows.csv");
  const struct {
    std::string name;
    std::string console;
    std::string reason;
    std::string before;
  } cases[] = {
      {"full disk", "> /dev/full", "No space left on device", ""},
      // A pipe whose reading end is closed before the program starts.
      {"closed pipe", ">&4", "Broken pipe",
       "rm -f ../pipe && mkfifo ../pipe && exec 3<>../pipe 4>../pipe 3<&- && "},
      {"closed descriptor", ">&-", "Bad file descriptor", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (windows_target() && c.console != "> /dev/full") {
      continue;  // Wine's pipes and descriptors are not those of Windows
    }
    fs::remove(work() / "photo-report.html");
    fs::remove(work() / "rows.csv");
    const Outcome r = run_with_console("--csv rows.csv", c.console, c.before);
    EXPECT_EQ(1, r.status);
    if (!windows_target()) {
      EXPECT_EQ("photo2eo-report: cannot write the summary: " + c.reason +
                    " (the files were written)\n",
                r.err);
    } else {
      EXPECT_EQ(0U, r.err.find("photo2eo-report: cannot write the summary: "))
          << r.err;
    }
    EXPECT_EQ(page, read_file(work() / "photo-report.html"));
    EXPECT_EQ(rows, read_file(work() / "rows.csv"));
    EXPECT_EQ(
        (std::vector<std::string>{"photo", "photo-report.html", "rows.csv"}),
        files());
  }
}

TEST_F(ReportTest, OutputsGetTheModeOfANewFile) {
  if (windows_target()) {
    GTEST_SKIP() << "Unix permissions";
  }
  write_file(work() / "photo", "begin photo_parameters 1\n");
  ASSERT_EQ(0, run("--csv rows.csv").status);
  for (const char* name : {"photo-report.html", "rows.csv"}) {
    struct stat info {};
    ASSERT_EQ(0, stat((work() / name).c_str(), &info));
    EXPECT_EQ(0644U, info.st_mode & 0777U) << name << " under umask 022";
  }
}

// Identifiers are text from the file: shown, never taken as markup.
TEST_F(ReportTest, IdentifiersAreEscaped) {
  write_file(work() / "photo",
             "begin photo_parameters <script>alert(1)</script>\n"
             " EO_parameters 1 2 3 4 5 6\n"
             "begin photo_parameters a&b,\"c\"\n"
             " GIVEN_parameters 1 2 3 4 5 6\n"
             "begin photo_parameters bad\xff\xc3\n");
  const Outcome r = run("--csv rows.csv");
  EXPECT_EQ(0, r.status);
  const std::string page = read_file(work() / "photo-report.html");
  EXPECT_EQ(std::string::npos, page.find("<script"));
  EXPECT_NE(std::string::npos,
            page.find("&lt;script&gt;alert(1)&lt;/script&gt;"));
  EXPECT_NE(std::string::npos, page.find("a&amp;b,&quot;c&quot;"));
  EXPECT_NE(std::string::npos, page.find("bad\xef\xbf\xbd\xef\xbf\xbd<"));
  const std::string csv = read_file(work() / "rows.csv");
  EXPECT_NE(std::string::npos, csv.find("\n\"a&b,\"\"c\"\"\",,,,"));
  EXPECT_NE(std::string::npos, csv.find("\nbad\xff\xc3,,,,"));
}

}  // namespace
