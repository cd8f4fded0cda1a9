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

#include <algorithm>
#include <array>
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
// = 2.4477 * 0.035, LE90 = 1.6449 * 0.0200, LE95 = 1.96 * 0.0200; dX and
// dY do not vary: the ellipses are points at their means. RMSE_3D is
// dXYZ's rms; one line leaves the means' errors s / sqrt(n): 0 for dE and
// dN, 0.0209 / sqrt(11) = 0.0063 for dZ.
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
    "agreement (ASPRS 2023)\n"
    "RMSE_H               0.0500 units\n"
    "RMSE_V               0.0200 units\n"
    "RMSE_3D              0.0539 units\n"
    "mean dE             +0.0300 units, std.error 0.0000 (s/sqrt(n))\n"
    "mean dN             -0.0400 units, std.error 0.0000 (s/sqrt(n))\n"
    "mean dZ             -0.0018 units, std.error 0.0063 (s/sqrt(n))\n"
    "n                        11 (fewer than 30: too few for a product "
    "accuracy statement)\n"
    "s/sqrt(n): fewer than two flight lines; too small where a line's "
    "photographs share an offset\n"
    "agreement of adjusted (EO) and measured (GIVEN) camera positions, not a "
    "product accuracy test: an adjustment that used the GIVEN positions as "
    "observations makes it look better than it is\n"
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
    "CE90 ellipse     0.0000 by 0.0000, azimuth n/a: no spread, centre dX "
    "0.0300 dY -0.0400\n"
    "CE95 ellipse     0.0000 by 0.0000, azimuth n/a: no spread, centre dX "
    "0.0300 dY -0.0400\n"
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
  // Six lines that differ: the means' errors rest on 5 degrees of freedom,
  // and the page says how far beyond 1.96 an interval must reach.
  EXPECT_NE(std::string::npos,
            read_file(work() / "photo-report.html")
                .find("on 5 degrees of freedom: \xc2\xb1"
                      "2.57 times the error makes an interval of about 95 % "
                      "or more, not \xc2\xb1"
                      "1.96"));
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
           "outlier,area,line_status,score,stage,group\n",
           // along (0.03, -0.04) . (2, 1) / sqrt(5), across (0.03, -0.04) .
           // (1, -2) / sqrt(5): the line runs 1400 east, 700 north
           "\n01_0001,500100.030000,5600049.960000,1500.020000,0.030000,"
           "-0.040000,0.020000,0.00000000,0.00000000,0.20000000,1,0.008944,"
           "0.049193,0,1,,0.1232,line,\n",
           // the outlier is in its line: lines are found before outliers
           "\n01_0007,500700.600000,5600350.800000,1500.020000,0.600000,"
           "0.800000,0.020000,0.00000000,0.00000000,0.00000000,1,0.894427,"
           "-0.447214,1,1,,1.9143,line,\n",
           "\n02_0001,501300.000000,5600650.000000,1500.000000,,,,,,,1,,,0,1,"
           ",,,\n",
           "\n02_0002,,,,,,,,,,1,,,0,1,,,,\n",
           "\n02_0003,,,,,,,,,,,,,0,0,,,,\n",
           "\n02_0004,501500.000000,5600750.000000,1500.000000,0.000000,"
           "0.000000,0.000000,0.00000000,,,1,,,0,1,,,,\n",
           "\n01_0003,,,,,,,,,,,,,0,0,,,,\n",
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
  Outcome r = run("--geojson p.geojson --crs EPSG:32633");
  EXPECT_EQ(0, r.status);
  EXPECT_EQ("", r.err);
  EXPECT_NE(std::string::npos,
            r.out.find(native("crs               EPSG:32633\n")));
  std::string json = read_file(work() / "p.geojson");
  EXPECT_EQ(0U, json.find("{\"type\":\"FeatureCollection\",\"crs\":{\"type\":"
                          "\"name\",\"properties\":{\"name\":"
                          "\"urn:ogc:def:crs:EPSG::32633\"}},\"features\":["));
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
                      "\"along\":0.894427,\"cross\":-0.447214,"
                      "\"line_status\":null,\"score\":1.9143,"
                      "\"stage\":\"line\",\"group\":null}}"));
  EXPECT_NE(std::string::npos,
            json.find("\"identifier\":\"02_0001\",\"line\":1,\"used\":false,"
                      "\"outlier\":false,\"area\":1,\"given_e\":null,"
                      "\"given_n\":null,"
                      "\"given_z\":null,\"de\":null"));
  EXPECT_NE(std::string::npos,
            read_file(work() / "photo-report.html")
                .find("Coordinate reference system: <code>EPSG:32633</code>"));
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
  EXPECT_NE(std::string::npos,
            page.find("consistent with an offset across the direction of "
                      "flight: a lateral lever arm"));
  const std::string csv = read_file(work() / "rows.csv");
  EXPECT_NE(std::string::npos, csv.find("\nL2_1,")) << csv;
  const std::string second = csv.substr(csv.find("\nL2_1,") + 1);
  EXPECT_NE(std::string::npos, second.substr(0, second.find('\n')).find(",2,"))
      << "the second line's number";
}

// The number after `label` at the start of a line of `text`; NaN where
// there is none ("n/a").
double value_after(const std::string& text, const std::string& label,
                   int column = 0) {
  const std::size_t at = text.find("\n" + label + " ");
  if (at == std::string::npos) {
    return NAN;
  }
  std::istringstream row(text.substr(at + 1 + label.size()));
  std::string field;
  for (int c = 0; c <= column; ++c) {
    row >> field;
  }
  char* end = nullptr;
  const double value = std::strtod(field.c_str(), &end);
  return end != field.c_str() && *end == '\0' ? value : NAN;
}

// Lines alternating east and west with known terms and a small scatter:
// EO - GIVEN = shift + along * u + cross * r + scatter, r to the right of
// the direction u.
struct Terms {
  double shift_e, shift_n, shift_z, along, cross;
};
struct Difference {
  double e, n, z;
};
// Scatter uniform in +-1 cm from the raw numbers of mt19937, which are the
// same with every library.
struct Scatter {
  std::mt19937 random{22};
  double next() {
    return (static_cast<double>(random()) / 4294967296.0 - 0.5) * 0.02;
  }
};
Difference planted(const Terms& t, double u, Scatter& scatter) {
  const double e = scatter.next();
  const double n = scatter.next();
  return {t.shift_e + t.along * u + e, t.shift_n - t.cross * u + n,
          t.shift_z + scatter.next()};
}

// "L3_7": the photograph `k` of line `line`.
std::string photo_name(char prefix, int line, int k) {
  std::ostringstream name;
  name << prefix << line << '_' << k;
  return name.str();
}

std::string photo_block(const std::string& name, double x, double y, double z,
                        const Difference& d_in_units) {
  std::ostringstream block;
  block.precision(17);
  block << "begin photo_parameters " << name << "\n GIVEN_parameters " << x
        << ' ' << y << ' ' << z << " 0 0 0\n EO_parameters " << x + d_in_units.e
        << ' ' << y + d_in_units.n << ' ' << z + d_in_units.z
        << " 0 0 0\nend photo_parameters\n";
  return block.str();
}

// Lines of `photographs` each, east and west in turn 300 apart, EO = GIVEN
// + normal noise of `sigma` in E, N and Z + the line's own offset. The
// noise comes from the raw numbers of mt19937 (Box-Muller), the same with
// every library. Line l's photograph k is named `prefix(l)` l+1 _ k+1.
std::string lines_with_offsets(int lines, int photographs, double sigma,
                               const std::vector<Difference>& offsets,
                               char (*prefix)(int) = nullptr) {
  std::mt19937 random(2026);
  const auto uniform = [&] {
    return (static_cast<double>(random()) + 0.5) / 4294967296.0;
  };
  const auto normal = [&] {
    const double r = std::sqrt(-2 * std::log(uniform()));
    return sigma * r * std::cos(2 * 3.14159265358979 * uniform());
  };
  std::string photo;
  for (int l = 0; l < lines; ++l) {
    const bool east = l % 2 == 0;
    const Difference offset = offsets[static_cast<std::size_t>(l)];
    for (int k = 0; k < photographs; ++k) {
      const double e = 500000 + 100.0 * (east ? k : photographs - 1 - k);
      const double n = 5600000 + 300.0 * l;
      photo += photo_block(
          photo_name(prefix != nullptr ? prefix(l) : 'L', l + 1, k + 1), e, n,
          1500,
          {offset.e + normal(), offset.n + normal(), offset.z + normal()});
    }
  }
  return photo;
}

// --crs is looked up in PROJ's database: the page names the system's kind
// and unit; a deprecated one is taken with a warning naming its replacement.
// The fixture's positions (UTM 33N) lie outside the projected systems' areas
// of use, which a warning says; the geographic ones get positions of their
// own, in their areas.
TEST_F(ReportTest, CrsFromTheDatabase) {
  fs::copy_file(fs::path(PHOTO2EO_TESTS_DIR) / "fixtures" / "photo",
                work() / "photo");
  const auto lonlat = [](double lon, double lat) {
    std::string photo;
    for (int k = 0; k < 6; ++k) {
      photo += photo_block(photo_name('P', 0, k), lon + 0.001 * k, lat, 300,
                           {1e-6, 1e-6, 0.1});
    }
    return photo;
  };
  const struct {
    std::string crs;
    std::string warning;  // empty for none
    std::string page;
    std::string lengths, heights;  // as the summary and the page name them
    std::string height_system;
    std::string project;  // empty for the fixture, outside the area of use
  } cases[] = {
      {"EPSG:2180", "", "<code>EPSG:2180</code> (projected, metre).", "m", "m",
       "as given", ""},
      {"EPSG:2227", "", "<code>EPSG:2227</code> (projected, US survey foot).",
       "US survey foot", "US survey foot", "as given", ""},
      // NTF (Paris): grads from the Paris meridian.
      {"EPSG:4807", "", "<code>EPSG:4807</code> (geographic 2D, grad).", "m",
       "m", "as given", lonlat(2, 53)},
      {"IGNF:LAMB93", "", "<code>IGNF:LAMB93</code> (projected, metre).", "m",
       "m", "as given", ""},
      {"EPSG:7407", "",
       "<code>EPSG:7407</code> (compound: EPSG:32037 (projected, US survey "
       "foot), heights in US survey foot).",
       "US survey foot", "US survey foot",
       "National Geodetic Vertical Datum 1929", ""},
      {"EPSG:5498", "",
       "<code>EPSG:5498</code> (compound: EPSG:4269 (geographic 2D, degree), "
       "heights in metre).",
       "m", "m", "North American Vertical Datum 1988", lonlat(-100, 40)},
      {"EPSG:4979", "",
       "<code>EPSG:4979</code> (geographic 3D, degree, "
       "heights in metre).",
       "m", "m", "ellipsoidal", lonlat(19, 50)},
      {"EPSG:2156",
       "photo2eo-report: warning: EPSG:2156 is deprecated; its replacement "
       "is EPSG:2195\n",
       "<code>EPSG:2156</code> (projected, metre).", "m", "m", "as given", ""},
  };
  write_file(work() / "fixture", read_file(work() / "photo"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.crs);
    write_file(work() / "photo",
               c.project.empty() ? read_file(work() / "fixture") : c.project);
    const Outcome r = run("--geojson p.geojson --crs " + c.crs);
    EXPECT_EQ(0, r.status);
    const std::string outside =
        c.project.empty()
            ? "photo2eo-report: warning: the positions of 15 photographs lie "
              "outside the area of use of " +
                  c.crs + ", the furthest "
            : "";
    EXPECT_EQ(0U, r.err.find(native(c.warning + outside))) << r.err;
    EXPECT_EQ(c.project.empty() ? 1U : 0U,
              count_lines(r.err) - count_lines(c.warning));
    EXPECT_NE(std::string::npos,
              r.out.find(native("crs               " + c.crs + "\n")));
    EXPECT_NE(
        std::string::npos,
        r.out.find(native("heights           " + c.heights +
                          "\nheight system     " + c.height_system + "\n")));
    EXPECT_NE(std::string::npos,
              r.out.find(native("lengths           " + c.lengths + "\n")));
    const std::string page = read_file(work() / "photo-report.html");
    EXPECT_NE(std::string::npos, page.find("eights in " + c.heights));
    EXPECT_NE(std::string::npos,
              page.find("<p>Height system: " + c.height_system + ".</p>"));
    EXPECT_NE(std::string::npos,
              page.find("<p>Coordinate reference system: " + c.page + "</p>"));
    EXPECT_EQ(c.project.empty(),
              page.find("<p class='warning'>The positions of 15 photographs "
                        "lie outside") != std::string::npos);
    const std::string urn =
        "urn:ogc:def:crs:" + c.crs.substr(0, c.crs.find(':')) +
        "::" + c.crs.substr(c.crs.find(':') + 1);
    EXPECT_NE(std::string::npos, read_file(work() / "p.geojson").find(urn));
  }
}

// The line of `text` that starts with `start`; empty where none does.
std::string line_starting(const std::string& text, const std::string& start) {
  const std::size_t at =
      text.compare(0, start.size(), start) == 0 ? 0 : text.find("\n" + start);
  if (at == std::string::npos) {
    return "";
  }
  const std::size_t begin = at == 0 ? 0 : at + 1;
  std::string line = text.substr(begin, text.find('\n', begin) - begin);
  if (!line.empty() && line.back() == '\r') {  // the Windows build's
    line.pop_back();
  }
  return line;
}

// Each of the five terms in the summary within three standard errors of 0.
void expect_terms_near_zero(const std::string& out) {
  for (const char* term :
       {"shift E", "shift N", "shift Z", "along-track", "cross-track"}) {
    SCOPED_TRACE(term);
    const double estimate = value_after(out, term, 0);
    const double error = value_after(out, term, 1);
    ASSERT_FALSE(std::isnan(estimate) || std::isnan(error)) << out;
    // Both shown to 4 decimals: each may be 0.00005 off.
    EXPECT_LE(std::abs(estimate) - 0.00005, 3 * (error + 0.00005)) << out;
  }
}

// Eight lines of 40 photographs, noise 0.03; one line 1 higher, or 1 to the
// north (across its track): the summary sets that line apart with its
// offset, fits the terms without it (each within three standard errors of
// the truth, 0) and finds no other line off model. Noise alone sets none
// apart.
TEST_F(ReportTest, ALineThatDiffersIsSetApart) {
  const struct {
    const char* name;
    Difference offset;      // of the fourth line
    const char* component;  // where the summary shows it, or none
  } cases[] = {
      {"1 higher", {0, 0, 1}, "height"},
      {"1 to the north, across the westward line", {0, 1, 0}, "cross"},
      {"noise alone", {0, 0, 0}, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Difference> offsets(8, Difference{0, 0, 0});
    offsets[3] = c.offset;
    write_file(work() / "photo", lines_with_offsets(8, 40, 0.03, offsets));
    const Outcome r = run("--csv rows.csv");
    ASSERT_EQ(0, r.status) << r.err;
    const std::string& out = r.out;
    EXPECT_EQ("", line_starting(out, "off model:")) << out;
    EXPECT_EQ("", line_starting(out, "spread:")) << out;
    expect_terms_near_zero(out);
    const std::string apart = line_starting(out, "set apart:");
    if (c.component == nullptr) {
      EXPECT_EQ("", apart) << out;
      EXPECT_EQ("", line_starting(out, "with it:")) << out;
      continue;
    }
    ASSERT_TRUE(apart.starts_with("set apart: line 4 (")) << out;
    EXPECT_NE(std::string::npos, apart.find("; terms fitted without it"));
    EXPECT_NE(std::string::npos, apart.find(std::string(c.component) + " +"))
        << apart;
    const std::size_t at = apart.find(std::string(c.component) + " ");
    const double offset =
        std::strtod(apart.c_str() + at + std::strlen(c.component) + 1, nullptr);
    EXPECT_NEAR(1.0, offset, 0.03) << apart;
    EXPECT_NE("", line_starting(out, "with it: shift E ")) << out;
    // Its photographs, and no other, carry the status in the CSV.
    const std::string csv = read_file(work() / "rows.csv");
    std::size_t set_apart = 0;
    for (std::size_t k = csv.find(",set apart,"); k != std::string::npos;
         k = csv.find(",set apart,", k + 1)) {
      ++set_apart;
    }
    EXPECT_EQ(40U, set_apart);
    const std::size_t first = csv.find("\nL4_1,");
    ASSERT_NE(std::string::npos, first);
    EXPECT_LT(csv.find(",set apart,"), csv.find('\n', first + 1));
    EXPECT_GT(csv.find(",set apart,"), first);
  }
}

// Ten lines of 30 photographs, noise 0.03, flown by two campaigns in turn:
// 0.15 higher and 0.15 lower. The spread between lines comes before the
// terms, in height with tau about 0.15, the lines furthest out each with
// its campaign's sign; shift Z (truly 0) is no finding; the page's key
// figures open with the same warning.
TEST_F(ReportTest, TwoCampaignsScatterTheLines) {
  std::vector<Difference> offsets;
  offsets.reserve(10);
  for (int l = 0; l < 10; ++l) {
    offsets.push_back({0, 0, l % 2 == 0 ? 0.15 : -0.15});
  }
  write_file(work() / "photo", lines_with_offsets(10, 30, 0.03, offsets));
  const Outcome r = run("");
  ASSERT_EQ(0, r.status) << r.err;
  const std::string& out = r.out;
  const std::size_t spread = out.find("\nspread: ");
  ASSERT_NE(std::string::npos, spread) << out;
  EXPECT_LT(spread, out.find("\nsystematic ")) << out;
  const std::string said = line_starting(out, "spread: flight-line means");
  const std::size_t tau = said.find("(height: tau ");
  ASSERT_NE(std::string::npos, tau) << out;
  EXPECT_NEAR(0.15, std::strtod(said.c_str() + tau + 13, nullptr), 0.05)
      << said;
  EXPECT_EQ(std::string::npos, said.find("along:")) << said;
  EXPECT_EQ(std::string::npos, said.find("cross:")) << said;
  const std::string furthest =
      line_starting(out, "spread: furthest out in height:");
  ASSERT_NE("", furthest) << out;
  std::istringstream list(furthest.substr(furthest.find(':', 8) + 1));
  std::string word;
  std::size_t listed = 0;
  while (list >> word) {
    ASSERT_EQ("line", word) << furthest;
    int line = 0;
    double offset = 0;
    char comma = 0;
    ASSERT_TRUE(list >> line >> offset) << furthest;
    list >> comma;
    SCOPED_TRACE(line);
    // The odd lines are the higher campaign's.
    EXPECT_NEAR(line % 2 == 1 ? 0.15 : -0.15, offset, 0.05) << furthest;
    ++listed;
  }
  EXPECT_EQ(6U, listed) << furthest;
  EXPECT_EQ(0U, line_starting(out, "findings: ").find("findings: none")) << out;
  expect_terms_near_zero(out);
  const std::string page = read_file(work() / "photo-report.html");
  const std::size_t key = page.find("<dl class='key-figures'>\n");
  ASSERT_NE(std::string::npos, key);
  EXPECT_EQ(key + 25, page.find("<dt class='warning'>Lines scatter</dt>", key))
      << page.substr(key, 600);
  const std::string figures = page.substr(key, page.find("</dl>", key) - key);
  EXPECT_NE(std::string::npos,
            figures.find("more than the noise within lines explains "
                         "(height: \xcf\x84 0.1"))
      << figures;
  EXPECT_NE(std::string::npos, figures.find("; furthest out in height: line "))
      << figures;
}

// The two campaigns above, named by identifier: A (the higher) on the odd
// lines, B on the even ones. Grouped by --group or by --group-prefix, each
// group's shift Z is its campaign's within two standard errors, a finding
// once the groups differ; none is in "other", and the CSV's last column is
// the group.
TEST_F(ReportTest, CampaignsByIdentifierGetTheirOwnTerms) {
  std::vector<Difference> offsets;
  offsets.reserve(10);
  for (int l = 0; l < 10; ++l) {
    offsets.push_back({0, 0, l % 2 == 0 ? 0.15 : -0.15});
  }
  write_file(work() / "photo",
             lines_with_offsets(10, 30, 0.03, offsets,
                                [](int l) { return l % 2 == 0 ? 'A' : 'B'; }));
  for (const char* grouping : {"--group '^([AB])'", "--group-prefix 1"}) {
    SCOPED_TRACE(grouping);
    const Outcome r = run(std::string(grouping) + " --csv rows.csv");
    ASSERT_EQ(0, r.status) << r.err;
    const std::string& out = r.out;
    const std::string differ = line_starting(out, "groups differ: F ");
    ASSERT_NE("", differ) << out;
    const std::size_t p = differ.find(", p ");
    ASSERT_NE(std::string::npos, p) << differ;
    EXPECT_LT(std::strtod(differ.c_str() + p + 4, nullptr), 0.005) << differ;
    for (const auto& [name, truth] : {std::pair{"A", 0.15}, {"B", -0.15}}) {
      SCOPED_TRACE(name);
      const std::string group =
          line_starting(out, std::string("group ") + name + ": ");
      ASSERT_TRUE(group.find(": 150 photographs, 5 lines; shift Z ") !=
                  std::string::npos)
          << out;
      const std::size_t z = group.find("shift Z ");
      const double value = std::strtod(group.c_str() + z + 8, nullptr);
      const std::size_t se = group.find("(std.error ", z);
      ASSERT_NE(std::string::npos, se) << group;
      const double error = std::strtod(group.c_str() + se + 11, nullptr);
      EXPECT_GT(error, 0) << group;
      // Both shown to 4 decimals.
      EXPECT_LE(std::abs(value - truth) - 0.00005, 2 * (error + 0.00005))
          << group;
      EXPECT_NE(std::string::npos, group.find(", finding)")) << group;
      // Flown one way: the horizontal terms are n/a, and that is said.
      EXPECT_NE(std::string::npos, group.find("; horizontal terms n/a: "))
          << group;
    }
    EXPECT_EQ("other: 0 photographs, not compared",
              line_starting(out, "other: "));
    const std::string csv = read_file(work() / "rows.csv");
    EXPECT_EQ(csv.find(",stage,group\n") + 12, csv.find('\n'));
    const std::size_t b = csv.find("\nB2_1,");
    ASSERT_NE(std::string::npos, b);
    EXPECT_EQ(csv.find(",B\n", b) + 2, csv.find('\n', b + 1));
    const std::string page = read_file(work() / "photo-report.html");
    EXPECT_NE(std::string::npos,
              page.find("<h2>Systematic differences by group</h2>"));
    EXPECT_NE(std::string::npos, page.find(": the groups differ."));
    // The key figures point at both groups' findings, the project's terms
    // having none.
    const std::size_t key = page.find("<dt>Findings</dt>");
    EXPECT_NE(std::string::npos, page.substr(key, page.find("</dd>", key) - key)
                                     .find("; by group, 2 with a finding ("));
    // The map's lines and the chart's means in their group's colour.
    EXPECT_NE(std::string::npos, page.find("<p class='group-key'"));
    EXPECT_NE(std::string::npos,
              page.find("the colour is the line's group (where lines"));
  }
}

// The pattern sees the first 64 bytes of a 10 MB identifier: no deep
// recursion, and the group is taken from them.
TEST_F(ReportTest, GroupOfATenMegabyteIdentifier) {
  const std::string huge(10 << 20, 'x');
  std::string photo;
  for (int k = 0; k < 3; ++k) {
    photo += photo_block(k == 1 ? huge : photo_name('L', 1, k), 100.0 * k, 0,
                         1000, {0.01, 0, 0});
  }
  write_file(work() / "photo", photo);
  for (const char* grouping :
       {"--group '^(x+)'", "--group '(x*)$'", "--group-prefix 64"}) {
    SCOPED_TRACE(grouping);
    const Outcome r = run(grouping);
    ASSERT_EQ(0, r.status) << r.err;
    const bool end_anchored = std::strstr(grouping, "$") != nullptr;
    const std::string group = line_starting(r.out, "group x");
    // Anchored at the end, the pattern finds no end within 64 bytes.
    EXPECT_EQ(end_anchored ? ""
                           : "group " + std::string(64, 'x') +
                                 ": 1 photograph, 0 lines; terms n/a: "
                                 "it needs two flight lines with a "
                                 "photograph used",
              group);
  }
}

// A site grid of a small drone block: E 20 to 130, N 10 to 85, flown at 60:
// every value within 180 and 90, but a plane, with or without --crs. The
// terms come back; EPSG:2180 names the metre.
TEST_F(ReportTest, LocalGridStaysPlanar) {
  const Terms truth{0.03, -0.02, 0.05, 0.04, 0.025};
  Scatter scatter;
  std::string photo;
  for (int line = 0; line < 8; ++line) {
    const double u = line % 2 == 0 ? 1 : -1;
    for (int k = 0; k < 12; ++k) {
      const double e = 20 + 10.0 * (u > 0 ? k : 11 - k);
      photo += photo_block(photo_name('G', line, k), e, 10 + 75.0 / 7 * line,
                           60, planted(truth, u, scatter));
    }
  }
  write_file(work() / "photo", photo);
  const struct {
    std::string arguments;
    std::string lengths;  // as the summary names them; empty for none
    std::string page;
    std::string err;  // the warning's start; empty for none
    double furthest;  // from the system's projected bounds
  } cases[] = {
      {"", "", " units) and turns", "", 0},
      {"--crs EPSG:2180", "m", "<p>Lengths in m, heights in m",
       "the positions of 96 photographs lie outside the area of use of "
       "EPSG:2180, the furthest ",
       0},
      // Given as New York's state plane, whose bounds begin at E 911908.4,
      // N 110510.8 (US survey feet): G1_1 at E 20, N 10 lies furthest.
      {"--crs EPSG:2263", "US survey foot",
       "<p>Lengths in US survey foot, heights in US survey foot.</p>",
       "the positions of 96 photographs lie outside the area of use of "
       "EPSG:2263, the furthest ",
       std::hypot(911908.4 - 20, 110510.8 - 10)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    const Outcome r = run(c.arguments);
    ASSERT_EQ(0, r.status);
    if (c.err.empty()) {
      EXPECT_EQ("", r.err);
    } else {
      const std::string warning = "photo2eo-report: warning: " + c.err;
      ASSERT_TRUE(r.err.starts_with(warning)) << r.err;
      EXPECT_EQ(1U, count_lines(r.err));
      if (c.furthest > 0) {
        EXPECT_NEAR(c.furthest, std::stod(r.err.substr(warning.size())), 1);
      }
      EXPECT_NE(std::string::npos,
                read_file(work() / "photo-report.html")
                    .find("<p class='warning'>T" + c.err.substr(1)));
    }
    EXPECT_NE(std::string::npos,
              r.out.find(native("flight lines             8\n")));
    for (const auto& [row, value] : {std::pair{"shift E", truth.shift_e},
                                     {"shift N", truth.shift_n},
                                     {"shift Z", truth.shift_z},
                                     {"along-track", truth.along},
                                     {"cross-track", truth.cross}}) {
      const double estimate = value_after(r.out, row);
      const double error = value_after(r.out, row, 1);
      EXPECT_LE(std::abs(estimate - value), 3 * error + 0.0001) << row;
    }
    EXPECT_EQ(!c.lengths.empty(),
              r.out.find(native("lengths           " + c.lengths + "\n")) !=
                  std::string::npos)
        << "named only with --crs";
    EXPECT_NE(std::string::npos,
              read_file(work() / "photo-report.html").find(c.page));
  }
}

// GRS80 (WGS84 to 0.1 mm): the radii of curvature at latitude `phi`
// (radians), and a position in Earth-centred Cartesian coordinates.
constexpr double k_a = 6378137;
constexpr double k_f = 1 / 298.257223563;
constexpr double k_e2 = k_f * (2 - k_f);
constexpr double k_degree = 3.14159265358979323846 / 180;
double meridian_radius(double phi) {
  const double w = 1 - k_e2 * std::sin(phi) * std::sin(phi);
  return k_a * (1 - k_e2) / (w * std::sqrt(w));
}
double normal_radius(double phi) {
  return k_a / std::sqrt(1 - k_e2 * std::sin(phi) * std::sin(phi));
}
struct Xyz {
  double x, y, z;
};
Xyz cartesian(double lon_degrees, double lat_degrees, double h) {
  const double lon = lon_degrees * k_degree;
  const double lat = lat_degrees * k_degree;
  const double n = normal_radius(lat);
  return {(n + h) * std::cos(lat) * std::cos(lon),
          (n + h) * std::cos(lat) * std::sin(lon),
          (n * (1 - k_e2) + h) * std::sin(lat)};
}
// EO - GIVEN as the chord between them turned east and north at their
// mean longitude and latitude: another way to metres than the report's.
Difference chord(double lon, double lat, double h, double eo_lon, double eo_lat,
                 double eo_h) {
  const Xyz a = cartesian(lon, lat, 0);
  const Xyz b = cartesian(eo_lon, eo_lat, 0);
  const double dx = b.x - a.x;
  const double dy = b.y - a.y;
  const double dz = b.z - a.z;
  const double l = (lon + eo_lon) / 2 * k_degree;
  const double p = (lat + eo_lat) / 2 * k_degree;
  return {-std::sin(l) * dx + std::cos(l) * dy,
          -std::sin(p) * std::cos(l) * dx - std::sin(p) * std::sin(l) * dy +
              std::cos(p) * dz,
          eo_h - h};
}

// The least-squares terms of line means, solved here by Gauss-Jordan on
// the normal equations: unknowns shift E, shift N, along, cross.
std::array<double, 4> fit_terms(const std::vector<Difference>& means,
                                const std::vector<double>& u_e) {
  double n[4][5] = {};
  for (std::size_t l = 0; l < means.size(); ++l) {
    const double u = u_e[l];  // east or west: u_n = 0, r = (0, -u)
    const std::array<std::array<double, 5>, 2> rows{
        {{1, 0, u, 0, means[l].e}, {0, 1, 0, -u, means[l].n}}};
    for (const std::array<double, 5>& row : rows) {
      for (std::size_t i = 0; i < 4; ++i) {
        for (std::size_t j = 0; j < 5; ++j) {
          n[i][j] += row[i] * row[j];
        }
      }
    }
  }
  for (std::size_t i = 0; i < 4; ++i) {
    for (std::size_t r = 0; r < 4; ++r) {
      if (r != i) {
        const double f = n[r][i] / n[i][i];
        for (std::size_t j = 0; j < 5; ++j) {
          n[r][j] -= f * n[i][j];
        }
      }
    }
  }
  return {n[0][4] / n[0][0], n[1][4] / n[1][1], n[2][4] / n[2][2],
          n[3][4] / n[3][3]};
}

// Eight lines flown east and west in turn near 50 N, the differences made
// in metres and turned into degrees on GRS80. With --crs EPSG:4326 every
// length is metres: the terms, the agreement figures, the CSV's dx and dy
// and the GeoJSON's de agree within 1 mm with the chord between the
// positions, and the terms with the truth within three standard errors.
// The same positions in grads under EPSG:4807 (another ellipsoid, 1e-4
// apart) give the same metres; without --crs they look like degrees.
TEST_F(ReportTest, GeographicBlockInMetres) {
  const Terms truth{0.05, -0.12, 0.1, 0.15, 0.1};
  Scatter scatter;
  const double lat0 = 50.0;
  const double lon0 = 19.0;
  const double east = 1 / (normal_radius(lat0 * k_degree) *
                           std::cos(lat0 * k_degree) * k_degree);
  std::string degrees;
  std::string grads;
  std::vector<Difference> means(8, Difference{0, 0, 0});
  std::vector<double> u_e;
  double squares_e = 0;
  double squares_n = 0;
  double squares_z = 0;
  std::string first_row_name;
  Difference first_chord{};
  constexpr int k_photographs = 10;
  for (int line = 0; line < 8; ++line) {
    const double u = line % 2 == 0 ? 1 : -1;
    u_e.push_back(u);
    const double lat =
        lat0 + 400.0 * line / (meridian_radius(lat0 * k_degree) * k_degree);
    const double phi = lat * k_degree;
    for (int k = 0; k < k_photographs; ++k) {
      const double lon = lon0 + 100.0 * (u > 0 ? k : 9 - k) * east;
      const Difference m = planted(truth, u, scatter);
      const Difference in_degrees{
          m.e / (normal_radius(phi) * std::cos(phi) * k_degree),
          m.n / (meridian_radius(phi) * k_degree), m.z};
      const std::string name = photo_name('L', line, k);
      degrees += photo_block(name, lon, lat, 300, in_degrees);
      grads += photo_block(name, lon / 0.9, lat / 0.9, 300,
                           {in_degrees.e / 0.9, in_degrees.n / 0.9, m.z});
      const Difference c = chord(lon, lat, 300, lon + in_degrees.e,
                                 lat + in_degrees.n, 300 + m.z);
      if (line == 0 && k == 0) {
        first_row_name = name;
        first_chord = c;
      }
      Difference& mean = means[static_cast<std::size_t>(line)];
      mean.e += c.e / k_photographs;
      mean.n += c.n / k_photographs;
      squares_e += c.e * c.e;
      squares_n += c.n * c.n;
      squares_z += c.z * c.z;
    }
  }
  const double count = 8.0 * k_photographs;
  const double rmse_x = std::sqrt(squares_e / count);
  const double rmse_y = std::sqrt(squares_n / count);
  const double rmse_z = std::sqrt(squares_z / count);
  const std::array<double, 4> terms = fit_terms(means, u_e);

  write_file(work() / "photo", degrees);
  write_file(work() / "grads", grads);
  for (const std::string arguments :
       {"--crs EPSG:4326 --csv rows.csv --geojson p.geojson photo",
        "--crs EPSG:4807 --angle-unit gon grads"}) {
    SCOPED_TRACE(arguments);
    const Outcome r = run(arguments);
    ASSERT_EQ(0, r.status) << r.err;
    // NTF (Paris) counts longitude from Paris: 21 grads east of it lies
    // beyond France.
    EXPECT_EQ(arguments.find("4807") == std::string::npos
                  ? std::string()
                  : "photo2eo-report: warning: the positions of 80 "
                    "photographs lie outside the area of use of EPSG:4807",
              r.err.substr(0, r.err.find(", the furthest")));
    EXPECT_NE(std::string::npos,
              r.out.find(native("flight lines             8\n")));
    EXPECT_NE(std::string::npos, r.out.find(native("lengths           m\n")));
    EXPECT_NE(std::string::npos, r.out.find(native("heights           m\n")));
    EXPECT_NE(std::string::npos, r.out.find("outliers left out: 0"));
    const struct {
      const char* row;
      double independent;
      double truth;
    } expected[] = {{"shift E", terms[0], truth.shift_e},
                    {"shift N", terms[1], truth.shift_n},
                    {"along-track", terms[2], truth.along},
                    {"cross-track", terms[3], truth.cross}};
    for (const auto& e : expected) {
      SCOPED_TRACE(e.row);
      const double estimate = value_after(r.out, e.row);
      EXPECT_NEAR(e.independent, estimate, 0.001) << r.out;
      EXPECT_LE(std::abs(estimate - e.truth), 3 * value_after(r.out, e.row, 1));
    }
    EXPECT_NEAR(truth.shift_z, value_after(r.out, "shift Z"), 0.001);
    const double ce_mean = (rmse_x + rmse_y) / 2;
    ASSERT_GE(std::min(rmse_x, rmse_y), 0.6 * std::max(rmse_x, rmse_y));
    for (const auto& [row, independent] :
         {std::pair{"RMSEx", rmse_x},
          {"RMSEy", rmse_y},
          {"RMSEr", std::hypot(rmse_x, rmse_y)},
          {"CE90", 2.1460 * ce_mean},
          {"CE95", 2.4477 * ce_mean},
          {"RMSEz", rmse_z},
          {"LE95", 1.96 * rmse_z},
          {"dX", rmse_x},
          {"dY", rmse_y}}) {
      EXPECT_NEAR(independent, value_after(r.out, row, row[0] == 'd'), 0.001)
          << row;
    }
  }
  // The first photograph's row: its position to 9 decimals of a degree, its
  // differences in metres.
  const std::string csv = read_file(work() / "rows.csv");
  const std::size_t row = csv.find("\n" + first_row_name + ",");
  ASSERT_NE(std::string::npos, row);
  std::istringstream fields(csv.substr(row + 1 + first_row_name.size() + 1));
  std::string x;
  std::getline(fields, x, ',');
  EXPECT_EQ(9U, x.size() - x.find('.') - 1) << x;
  double y = 0;
  double z = 0;
  double dx = 0;
  double dy = 0;
  char comma = 0;
  fields >> y >> comma >> z >> comma >> dx >> comma >> dy;
  EXPECT_NEAR(first_chord.e, dx, 0.001);
  EXPECT_NEAR(first_chord.n, dy, 0.001);
  const std::string geojson = read_file(work() / "p.geojson");
  const std::size_t de = geojson.find("\"de\":");
  ASSERT_NE(std::string::npos, de);
  EXPECT_NEAR(first_chord.e, std::strtod(geojson.c_str() + de + 5, nullptr),
              0.001);
  const std::string page = read_file(work() / "photo-report.html");
  EXPECT_NE(std::string::npos, page.find("Every length (dX, dY"));

  // Without --crs: heights only, and a word on what to do.
  const Outcome guessed = run("photo");
  EXPECT_EQ(0, guessed.status);
  EXPECT_NE(std::string::npos, guessed.err.find("look like degrees"));
  EXPECT_NE(std::string::npos, guessed.err.find("--crs EPSG:4326"));
  EXPECT_EQ(1, std::count(guessed.err.begin(), guessed.err.end(), '\n'));
  EXPECT_TRUE(std::isnan(value_after(guessed.out, "shift E")));
  EXPECT_TRUE(std::isnan(value_after(guessed.out, "CE90")));
  EXPECT_NE(std::string::npos, guessed.out.find("\nCE95 ellipse        n/a"));
  // Degrees as lengths would read 0.0000: the horizontal rows say n/a.
  for (const char* label : {"\ndX ", "\ndY ", "\ndXY ", "\ndXYZ "}) {
    const std::size_t at = guessed.out.find(label);
    ASSERT_NE(std::string::npos, at) << label;
    const std::string line =
        guessed.out.substr(at + 1, guessed.out.find('\n', at + 1) - at - 1);
    EXPECT_NE(std::string::npos, line.find(" n/a ")) << line;
    EXPECT_EQ(std::string::npos, line.find("0.0000")) << line;
  }
  EXPECT_NEAR(rmse_z, value_after(guessed.out, "dZ", 1), 0.001);
  EXPECT_NE(std::string::npos, guessed.out.find("(with them: rms dXY n/a, "));
  EXPECT_NEAR(truth.shift_z, value_after(guessed.out, "shift Z"), 0.001);
  EXPECT_NEAR(rmse_z, value_after(guessed.out, "RMSEz"), 0.001);
  EXPECT_NE(std::string::npos, read_file(work() / "photo-report.html")
                                   .find("The horizontal figures read n/a: "
                                         "the positions look like degrees"));
}

// A line flown north-east in metres, turned into degrees: azimuth 45.
TEST_F(ReportTest, GeographicLineHasItsAzimuth) {
  std::string photo;
  double lon = 19.0;
  double lat = 50.0;
  const double step = 100 / std::sqrt(2.0);
  for (int k = 0; k < 8; ++k) {
    photo += photo_block(photo_name('P', 0, k), lon, lat, 300, {0, 0, 0.1});
    // Half a step at the old latitude, half at the new, so that each step
    // is the one the report measures at its mean latitude.
    const double mid =
        lat + step / 2 / (meridian_radius(lat * k_degree) * k_degree);
    const double phi = mid * k_degree;
    lat += step / (meridian_radius(phi) * k_degree);
    lon += step / (normal_radius(phi) * std::cos(phi) * k_degree);
  }
  write_file(work() / "photo", photo);
  ASSERT_EQ(0, run("--crs EPSG:4326").status);
  EXPECT_NE(std::string::npos, read_file(work() / "photo-report.html")
                                   .find("</td><td>8</td><td>45.0000</td>"));
}

// Pseudo-Mercator at 51 N, where the grid is 1.59 times the ground: EO 1 m
// east and 1 m north of GIVEN on the ground reads dXY 1.414 m, not the
// grid's 2.25. The grid from the sphere of WGS 84's semi-major axis, the
// ground offsets from the ellipsoid's radii of curvature.
TEST_F(ReportTest, MercatorLengthsAreOnTheGround) {
  const auto grid = [](double lon, double lat) {
    return Difference{
        k_a * lon * k_degree,
        k_a * std::log(std::tan(std::numbers::pi / 4 + lat * k_degree / 2)), 0};
  };
  std::string photo;
  for (int line = 0; line < 4; ++line) {
    for (int k = 0; k < 10; ++k) {
      const double lat = 51 + 0.003 * line;
      const double lon = 7 + 0.0015 * k;
      const double phi = lat * k_degree;
      const Difference given = grid(lon, lat);
      const Difference eo =
          grid(lon + 1 / (normal_radius(phi) * std::cos(phi) * k_degree),
               lat + 1 / (meridian_radius(phi) * k_degree));
      photo += photo_block(photo_name('M', line, k), given.e, given.n, 300,
                           {eo.e - given.e, eo.n - given.n, 0.1});
    }
  }
  write_file(work() / "photo", photo);
  const Outcome r = run("--crs EPSG:3857");
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_EQ("", r.err);
  EXPECT_NEAR(std::sqrt(2.0), value_after(r.out, "dXY", 1),
              0.005 * std::sqrt(2.0));
  EXPECT_NE(std::string::npos,
            r.out.find(native("positions         m, inverse-projected from "
                              "Mercator to latitude and longitude\n"
                              "lengths           m\n")));
  EXPECT_NE(std::string::npos, read_file(work() / "photo-report.html")
                                   .find("inverse-projected from Mercator to "
                                         "latitude and longitude"));
}

// LAEA Europe strays from 1 over its area of use (0.959 to 1.043): its
// lengths are said to be grid lengths, in the summary and on the page.
// UTM's stay within 0.999 to 1.001 and are not.
TEST_F(ReportTest, GridScaleIsNamedWhereItStrays) {
  std::string photo;
  for (int k = 0; k < 6; ++k) {
    photo += photo_block(photo_name('L', 0, k), 4321000 + 100.0 * k, 3210000,
                         300, {0.1, 0.1, 0.1});
  }
  write_file(work() / "photo", photo);
  Outcome r = run("--crs EPSG:3035");
  ASSERT_EQ(0, r.status) << r.err;
  const std::string label = "grid scale        grid lengths; grid scale ";
  const std::size_t at = r.out.find(label);
  ASSERT_NE(std::string::npos, at) << r.out;
  std::istringstream range(r.out.substr(at + label.size()));
  double low = 0;
  double high = 0;
  char dash = 0;
  std::string rest;
  range >> low >> dash >> high;
  std::getline(range, rest);
  EXPECT_TRUE(low <= 0.959 && low > 0.95 && dash == '-' && high >= 1.043 &&
              high < 1.05)
      << low << dash << high;
  EXPECT_EQ(" over this CRS's area of use", rest.substr(0, rest.find('\r')));
  EXPECT_NE(std::string::npos, read_file(work() / "photo-report.html")
                                   .find("; grid lengths; grid scale "));
  r = run("--crs EPSG:32632");
  EXPECT_EQ(std::string::npos, r.out.find("grid scale"));
}

// Latitude beyond a quarter circle in the system's own angle unit is no
// latitude: values written latitude first without --axes ne are refused;
// with it, taken.
TEST_F(ReportTest, ValuesThatCannotBeLatitudeAreRefused) {
  const struct {
    std::string arguments;
    double first, second;  // value 1 and 2 of GIVEN and EO
    int status;
    std::string err;
    bool one_only = false;  // only the first photograph has them
  } cases[] = {
      {"--crs EPSG:4326", 50, 120, 2,
       "photo2eo-report: --crs EPSG:4326: photograph 'P0_0' has EO latitude "
       "(value 2) 120, beyond +-90 degrees: if the values are in the "
       "other order, --axes ne says so\n"},
      {"--crs EPSG:4326 --axes ne", 50, 120, 0, ""},
      {"--crs EPSG:4326 --axes ne", 120, 50, 2,
       "photo2eo-report: --crs EPSG:4326: photograph 'P0_0' has EO latitude "
       "(value 1) 120, beyond +-90 degrees: if the values are in the "
       "other order, --axes en says so\n"},
      // Only some photographs: a typo, or latitude-first data that
      // straddles 90 degrees of longitude (Louisiana, Bangladesh). Both
      // are said.
      {"--crs EPSG:4326", 50, 520, 2,
       "photo2eo-report: --crs EPSG:4326: photograph 'P0_0' has EO latitude "
       "(value 2) 520, beyond +-90 degrees; 1 of 4 photographs has such a "
       "value: a value may be wrong, or if the values are in the other "
       "order, --axes ne says so\n",
       true},
      // Grads: 95 is a latitude, 101 is not.
      {"--crs EPSG:4807 --angle-unit gon", 2, 95, 0, ""},
      {"--crs EPSG:4807 --angle-unit gon", 2, 101, 2,
       "photo2eo-report: --crs EPSG:4807: photograph 'P0_0' has EO latitude "
       "(value 2) 101, beyond +-100 grads: if the values are in the "
       "other order, --axes ne says so\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments + " " + std::to_string(c.second));
    std::string photo;
    for (int k = 0; k < 4; ++k) {
      photo += photo_block(photo_name('P', 0, k), c.first + 1e-4 * k,
                           c.one_only && k > 0 ? 50.0 + 1e-4 * k : c.second,
                           300, {1e-6, 1e-6, 0.1});
    }
    write_file(work() / "photo", photo);
    fs::remove(work() / "photo-report.html");
    const Outcome r = run(c.arguments);
    EXPECT_EQ(c.status, r.status);
    if (c.status == 0) {
      EXPECT_EQ(std::string::npos, r.err.find("--axes")) << r.err;
    } else {
      EXPECT_EQ(native(c.err), r.err);
      EXPECT_EQ(std::vector<std::string>{"photo"}, files());
    }
  }
}

// The line of `summary` that starts with `label` and a space, without its
// end; empty when there is none.
std::string summary_line(const std::string& summary, const std::string& label) {
  std::size_t at =
      summary.rfind(label + ' ', 0) == 0 ? 0 : summary.find('\n' + label + ' ');
  if (at == std::string::npos) {
    return "";
  }
  at += summary[at] == '\n' ? 1 : 0;
  const std::size_t end = summary.find_first_of("\r\n", at);
  return summary.substr(at, end - at);
}

// Heights in another unit than lengths are taken into the unit of lengths
// wherever they meet dX and dY. EPSG:7406 (NAD27 longitude and latitude on
// Clarke 1866, NGVD29 heights in US survey feet) with dX 1.001 m east and
// dZ 10 ftUS: dXYZ sqrt(1.001^2 + 3.048006^2) = 3.2082 m. EPSG:2263 (US
// survey feet, two-dimensional) with --height-unit m, dX 3 and dY 4 ftUS
// and dZ 1 m: dXYZ sqrt(25 + 3.2808333^2) = 5.9803 ftUS.
TEST_F(ReportTest, HeightsMeetLengthsInTheirUnit) {
  constexpr double clarke_a = 6378206.4;
  constexpr double clarke_f = 1 / 294.978698213898;
  const double e2 = clarke_f * (2 - clarke_f);
  const double phi = 40 * k_degree;
  const double east =
      1.001 / (clarke_a / std::sqrt(1 - e2 * std::sin(phi) * std::sin(phi)) *
               std::cos(phi) * k_degree);
  std::string geographic;
  std::string projected;
  for (int k = 0; k < 6; ++k) {
    geographic += photo_block(photo_name('G', 1, k), -75 + 0.001 * k, 40, 100,
                              {east, 0, 10});
    projected += photo_block(photo_name('P', 1, k), 1000000 + 300.0 * k, 200000,
                             100, {3, 4, 1});
  }
  const struct {
    std::string photo, options;
    std::string dxyz, rmse_v, rmse_3d, conversion, heights;
  } cases[] = {
      {geographic, "--crs EPSG:7406", "3.2082",
       "RMSE_V              10.0000 ftUS", "RMSE_3D              3.2082 m",
       "dXYZ and RMSE_3D take heights in m: 1 ftUS = 0.30480061 m",
       "heights           US survey foot"},
      {projected, "--crs EPSG:2263 --height-unit m", "5.9803",
       "RMSE_V               1.0000 m", "RMSE_3D              5.9803 ftUS",
       "dXYZ and RMSE_3D take heights in ftUS: 1 m = 3.28083333 ftUS",
       "heights           m"},
      {projected, "--unit ftUS --height-unit m", "5.9803",
       "RMSE_V               1.0000 m", "RMSE_3D              5.9803 ftUS",
       "dXYZ and RMSE_3D take heights in ftUS: 1 m = 3.28083333 ftUS",
       "heights           m"},
      // One unit: heights as they are.
      {projected, "--unit ftUS", "5.0990", "RMSE_V               1.0000 ftUS",
       "RMSE_3D              5.0990 ftUS", "",
       "heights           US survey foot"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    write_file(work() / "photo", c.photo);
    const Outcome r = run(c.options);
    ASSERT_EQ(0, r.status) << r.err;
    std::istringstream dxyz(summary_line(r.out, "dXYZ"));
    std::string name;
    std::string n;
    std::string rms;
    std::string mean;
    dxyz >> name >> n >> rms >> mean;
    EXPECT_EQ(c.dxyz, rms);
    EXPECT_EQ(c.dxyz, mean);
    EXPECT_EQ(c.rmse_v, summary_line(r.out, "RMSE_V"));
    EXPECT_EQ(c.rmse_3d, summary_line(r.out, "RMSE_3D"));
    EXPECT_EQ(c.heights, summary_line(r.out, "heights"));
    EXPECT_EQ(c.conversion.empty(),
              r.out.find("take heights in") == std::string::npos);
    const std::string page = read_file(work() / "photo-report.html");
    const std::string key = page.substr(page.find("<dl class='key-figures'>"));
    EXPECT_NE(std::string::npos,
              key.find(c.rmse_3d.substr(0, 7) + ' ' + c.dxyz + ' '))
        << "the page's RMSE_3D";
    // The page names the units and the height system, with --crs or not.
    const std::string head = page.substr(0, page.find(key));
    EXPECT_NE(std::string::npos, head.find("Height system: "));
    if (!c.conversion.empty()) {
      EXPECT_NE(std::string::npos, r.out.find(native(c.conversion + "\n")));
      EXPECT_NE(std::string::npos, key.find(c.conversion + ".<br/>"));
      EXPECT_NE(std::string::npos, head.find(c.conversion + ".</p>"));
    }
  }
}

// --given-accuracy adds its rows to the 2023 block and changes nothing else:
// without them the summary is the fixture's. RMSE_H 0.05 and RMSE_V 0.02
// with the GIVEN's 0.05 and 0.08: sqrt(0.005) = 0.0707, sqrt(0.0068) =
// 0.0825.
TEST_F(ReportTest, GivenAccuracyAddsItsRowsOnly) {
  fs::copy_file(fs::path(PHOTO2EO_TESTS_DIR) / "fixtures" / "photo",
                work() / "photo");
  const std::string folded_h = "RMSE_H folded        0.0707 units\n";
  const std::string folded_v = "RMSE_V folded        0.0825 units\n";
  const std::string sentence_h =
      "with the GIVEN accuracy folded in, sqrt(RMSE^2 + GIVEN^2), the GIVEN "
      "positions' own RMSE_H 0.0500 units";
  const std::string sentence_end =
      " (--given-accuracy): not the EO's accuracy\n";
  const struct {
    std::string option;
    std::string added;
  } cases[] = {
      {"--given-accuracy 0.05,0.08", sentence_h + " and RMSE_V 0.0800 units" +
                                         sentence_end + folded_h + folded_v},
      {"--given-accuracy 0.05", sentence_h + sentence_end + folded_h},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.option);
    const Outcome r = run(c.option);
    ASSERT_EQ(0, r.status);
    const std::size_t at = r.out.find(native(c.added));
    ASSERT_NE(std::string::npos, at) << r.out;
    EXPECT_EQ(native(kFixtureSummary),
              r.out.substr(0, at) + r.out.substr(at + native(c.added).size()));
    const std::string page = read_file(work() / "photo-report.html");
    EXPECT_NE(std::string::npos,
              page.find("<dt>GIVEN accuracy folded in</dt><dd>RMSE_H folded "
                        "0.0707 units"));
  }
}

// With --axes ne value 1 is the northing: RMSEx and the means are still
// of the easting (the fixture's dY, -0.04), and the ellipses' centre names
// the table's dY first.
TEST_F(ReportTest, RmsexIsTheEastingWhateverTheAxes) {
  fs::copy_file(fs::path(PHOTO2EO_TESTS_DIR) / "fixtures" / "photo",
                work() / "photo");
  const Outcome r = run("--axes ne");
  ASSERT_EQ(0, r.status);
  EXPECT_EQ("RMSEx            0.0400", summary_line(r.out, "RMSEx"));
  EXPECT_EQ("RMSEy            0.0300", summary_line(r.out, "RMSEy"));
  EXPECT_EQ("RMSEr            0.0500", summary_line(r.out, "RMSEr"));
  EXPECT_EQ("mean dE             -0.0400 units, std.error 0.0000 (s/sqrt(n))",
            summary_line(r.out, "mean dE"));
  EXPECT_EQ("mean dN             +0.0300 units, std.error 0.0000 (s/sqrt(n))",
            summary_line(r.out, "mean dN"));
  EXPECT_NE(
      std::string::npos,
      summary_line(r.out, "CE90 ellipse").find("centre dY -0.0400 dX 0.0300"));
  EXPECT_NE(std::string::npos,
            read_file(work() / "photo-report.html")
                .find("<tr><td>RMSEx</td><td>0.0400</td><td>RMSE of dY, the "
                      "easting</td></tr>"));
}

// Differences east only, in degrees: RMSEy 0 is below 0.6 RMSEx, the rule
// of the exact radii. Without --crs the positions look like degrees and
// CE90 and CE95 read n/a: nothing is said of how they were found.
TEST_F(ReportTest, NoWordOnRadiiThatReadNa) {
  std::string photo;
  for (int k = 0; k < 8; ++k) {
    photo +=
        photo_block(photo_name('D', 1, k), 19 + 0.001 * k, 50, 300,
                    {k % 2 == 0 ? 2e-6 : -1e-6, 0, k % 2 == 0 ? 0.1 : -0.2});
  }
  write_file(work() / "photo", photo);
  const std::string sentence = "CE90 and CE95 are the exact radii";
  const Outcome guessed = run("");
  ASSERT_EQ(0, guessed.status);
  EXPECT_EQ("CE90                n/a", summary_line(guessed.out, "CE90"));
  EXPECT_EQ("RMSE_3D                 n/a",
            summary_line(guessed.out, "RMSE_3D"));
  EXPECT_EQ(std::string::npos, guessed.out.find(sentence));
  EXPECT_EQ(std::string::npos,
            read_file(work() / "photo-report.html").find("exact radius"));
  const Outcome metres = run("--crs EPSG:4326");
  ASSERT_EQ(0, metres.status);
  EXPECT_NE(std::string::npos, metres.out.find(sentence));
  // --unit says the values are lengths: no guess of degrees.
  const Outcome named = run("--unit m");
  ASSERT_EQ(0, named.status);
  EXPECT_EQ("", named.err);
  EXPECT_NE(std::string::npos, named.out.find(sentence));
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
                        device + " --crs EPSG:32633");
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
      {"--unit yd", "--unit: 'yd' is not m, ft or ftUS"},
      {"--height-unit", "option '--height-unit' needs an argument"},
      {"--crs EPSG:2180 --unit m",
       "--unit and --crs: the coordinate system names the unit of lengths"},
      {"--height-unit ft",
       "--height-unit needs the unit of lengths too, to convert heights into "
       "it: --unit or --crs"},
      {"--crs EPSG:7406 --height-unit m",
       "--height-unit: 'm' is not the unit of EPSG:7406's heights (US survey "
       "foot)"},
      {"--given-accuracy ''",
       "--given-accuracy: '' is not H or H,V: lengths of 0 or more"},
      {"--given-accuracy -0.05",
       "--given-accuracy: '-0.05' is not H or H,V: lengths of 0 or more"},
      {"--given-accuracy 0.05,",
       "--given-accuracy: '0.05,' is not H or H,V: lengths of 0 or more"},
      {"--given-accuracy 0.05,inf",
       "--given-accuracy: '0.05,inf' is not H or H,V: lengths of 0 or more"},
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

// Every list full and every name long: 6 sub-blocks of 11,400 photographs
// whose identifiers of about 70 characters fill the page's tooltips and tables,
// with blunders, missing sets, unreadable values, repeated lines and
// repeated identifiers among them. The page stays under 2 MB.
TEST_F(ReportTest, PageOfLongNamesAndFullListsStaysSmall) {
  std::mt19937 random(7);
  std::normal_distribution<double> scatter(0, 0.1);
  std::uniform_real_distribution<double> draw(0, 1);
  std::string photo;
  std::string previous = "first";
  for (int area = 0; area < 6; ++area) {
    for (int line = 0; line < 60; ++line) {
      for (int k = 0; k < 190; ++k) {
        const int at = line % 2 == 0 ? k : 189 - k;
        const double e = 500000 + 400000.0 * area + 600.0 * at;
        const double n = 5600000 + 800.0 * line;
        const double r = draw(random);
        std::ostringstream block;
        block.precision(12);
        std::ostringstream named;
        named << 'A' << area << '_' << line << '_' << at << '_'
              << std::string(60, 'x');
        std::string name = named.str();
        if (r > 0.10 && r < 0.12) {
          name = previous;
        }
        previous = name;
        block << "begin photo_parameters " << name << "\n GIVEN_parameters "
              << e << ' ' << n << " 1000 0 0 90\n";
        if (r < 0.02) {
          // a missing set
        } else if (r < 0.04) {
          block << " EO_parameters " << e << " oops 1000 0 0 90\n";
        } else {
          block << " EO_parameters "
                << e + (r < 0.07 ? 40 : 0) + scatter(random) << ' '
                << n + scatter(random) << ' ' << 1000 + scatter(random)
                << " 0 0 90\n";
        }
        if (r > 0.2 && r < 0.22) {
          block << " EO_parameters " << e << ' ' << n << " 1000 0 0 90\n";
        }
        photo += block.str() + "end photo_parameters\n";
      }
    }
  }
  write_file(work() / "photo", photo);
  const Outcome r = run("-o page.html");
  ASSERT_EQ(0, r.status) << r.err;
  const std::string page = read_file(work() / "page.html");
  EXPECT_LT(page.size(), std::size_t{2} << 20);
  // Each list is full: the page points to the CSV for the rest.
  EXPECT_NE(std::string::npos, page.find(" more: see the CSV</p>"));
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
