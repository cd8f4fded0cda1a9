/*
 * Checks BlockScanner driven by ConversionWriter by comparing the console and output text of
 * sample photo files with the exact bytes expected. Every scan goes through scan(), which repeats
 * it with buffers of 2 to 64 bytes, so the piecewise path for long lines must give the same
 * console text, output and open-block state as the whole-line path. Static asserts check that the
 * ScanHandler concept rejects a handler with a hook missing. A stream buffer that throws when its
 * data runs out checks what a read error leaves written.
 */
#include "extract/block_scanner.h"

#include <gtest/gtest.h>

#include <sstream>
#include <streambuf>
#include <string>

#include "extract/conversion_writer.h"

namespace photo2eo {
namespace {

using namespace std::string_literals;

// A match is byte-exact and anchored at the start: a different case, a leading space, or a tab
// instead of the single space that opens " EO_parameters" all fail.
TEST(BlockScannerTest, MatchesPrefix) {
  const struct {
    std::string_view line, prefix;
    bool expected;
  } cases[] = {
      {"begin photo_parameters 17", "begin photo_parameters", true},
      {" begin photo_parameters", "begin photo_parameters", false},
      {"Begin photo_parameters 17", "begin photo_parameters", false},
      {"end photo_parameters", "end photo_parameters", true},
      {"end photo_parameter", "end photo_parameters", false},
      {"", "end photo_parameters", false},
      {"  EO_parameters 1 2 3", " EO_parameters", false},
      {"\tEO_parameters 1 2 3", " EO_parameters", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(c.expected, matches_prefix(c.line, c.prefix));
  }
}

// A handler must have every hook, so that a misspelt one does not compile
// and silently do nothing.
struct EveryHook {
  void end_line() {}
  void block_line_start() {}
  void block_line_text(std::string_view /*piece*/) {}
  void block_line_end() {}
  void parameter_start(LineKind /*kind*/) {}
  void keyword_text(std::string_view /*piece*/) {}
  void parameter_end(LineKind /*kind*/, const OrientationValues& /*values*/) {}
  void begin_start() {}
  void begin_text(std::string_view /*piece*/) {}
  void identifier_text(std::string_view /*piece*/) {}
  void begin_end() {}
};
// Deleting a parameter_end without arguments hides the inherited one, so the concept's call with a
// kind and values no longer compiles.
struct Misspelt : EveryHook {
  void parameter_end() = delete;  // as if it were spelt parameter_ends
};
static_assert(ScanHandler<EveryHook>);
static_assert(!ScanHandler<Misspelt>);
static_assert(ScanHandler<ConversionWriter>);

// Only 1 and 2 have markers; any other value, 0 and negatives included, yields nullopt.
TEST(BlockScannerTest, ParameterPrefix) {
  EXPECT_EQ(" EO_parameters", parameter_prefix(1));
  EXPECT_EQ(" GIVEN_parameters", parameter_prefix(2));
  EXPECT_FALSE(parameter_prefix(0).has_value());
  EXPECT_FALSE(parameter_prefix(3).has_value());
  EXPECT_FALSE(parameter_prefix(-1).has_value());
}

// in_block tells whether a begin line was left without its end line.
struct Scan {
  std::string console;
  std::string output;
  ScanResult result;
  bool in_block;
};

Scan scan_with_buffer(ParameterKind kind, const std::string& photo,
                      std::size_t buffer_size) {
  std::istringstream input(photo);
  std::ostringstream console;
  std::ostringstream output;
  ConversionWriter writer(kind, console, output);
  BlockScanner<ConversionWriter> scanner(writer, writer.options());
  const ScanResult result = scanner.scan(input, buffer_size);
  return {console.str(), output.str(), result, scanner.in_block()};
}

// Scans with the usual buffer, and checks that buffers too small for the
// lines, which take the piecewise path, give the same bytes.
Scan scan(ParameterKind kind, const std::string& photo) {
  Scan whole = scan_with_buffer(kind, photo, LineReader::k_default_capacity);
  // 2 is the smallest capacity LineReader keeps; 23 and 24 sit at the 23 characters BlockScanner
  // gathers to tell what a long line is.
  for (const std::size_t buffer_size :
       {std::size_t{2}, std::size_t{3}, std::size_t{7}, std::size_t{23},
        std::size_t{24}, std::size_t{64}}) {
    const Scan pieces = scan_with_buffer(kind, photo, buffer_size);
    EXPECT_EQ(whole.console, pieces.console) << "buffer of " << buffer_size;
    EXPECT_EQ(whole.output, pieces.output) << "buffer of " << buffer_size;
    EXPECT_EQ(whole.in_block, pieces.in_block) << "buffer of " << buffer_size;
  }
  return whole;
}

// Holds a begin line with a fourth field, a plain block line, a line under 20 characters that is
// skipped, a GIVEN line and an EO line.
const std::string kBlock =
    "begin photo_parameters 17 strip_2\n"
    " photo_file_name img_0017.tif\n"
    "short line\n"
    " GIVEN_parameters 612300.5 5612300.25 1850 0.1 -0.2 91\n"
    " EO_parameters 612345.2310 5612345.5870 1845.3712 0.12345678 -1.2345 90\n"
    "end photo_parameters\n";

// Kind 1 echoes, after "opcja1", every block line longer than 22 characters, the GIVEN line too,
// but reads only the EO line; the begin line shows only its first three fields, and the last three
// values print with four decimals, so 0.12345678 becomes 0.1235.
TEST(BlockScannerTest, ChoiceOneEchoesBlockLinesAndReadsEo) {
  const Scan s = scan(1, kBlock);
  EXPECT_EQ(
      "Szuka orientacji\n"
      "begin photo_parameters 17\n"
      "opcja1\n"
      " photo_file_name img_0017.tif\n"
      "opcja1\n"
      " GIVEN_parameters 612300.5 5612300.25 1850 0.1 -0.2 91\n"
      "opcja1\n"
      " EO_parameters 612345.2310 5612345.5870 1845.3712 0.12345678 -1.2345 "
      "90\n"
      "Czyta elementy\n"
      "EO_parameters\n"
      "612345.231 5612345.587 1845.371 0.1235 -1.2345 90.0000\n"
      "Analizuje\n",
      s.console);
  EXPECT_EQ("17 612345.231 5612345.587 1845.371 0.1235 -1.2345 90.0000\n",
            s.output);
  EXPECT_EQ(ScanResult::completed, s.result);
  EXPECT_FALSE(s.in_block);
}

// Kind 2 turns block_lines off, so nothing is echoed and only the GIVEN values are read.
TEST(BlockScannerTest, ChoiceTwoReadsGivenWithoutEcho) {
  const Scan s = scan(2, kBlock);
  EXPECT_EQ(
      "Szuka orientacji\n"
      "begin photo_parameters 17\n"
      "Czyta elementy\n"
      "GIVEN_parameters\n"
      "612300.500 5612300.250 1850.000 0.1000 -0.2000 91.0000\n"
      "Analizuje\n",
      s.console);
  EXPECT_EQ("17 612300.500 5612300.250 1850.000 0.1000 -0.2000 91.0000\n",
            s.output);
}

// Any other kind reads no parameter lines: each block still writes its identifier and a space,
// with no line end.
TEST(BlockScannerTest, OtherChoicesWriteOnlyIdentifiers) {
  for (const ParameterKind kind : {ParameterKind{0}, ParameterKind{3},
                                   ParameterKind{25}, ParameterKind{-1}}) {
    SCOPED_TRACE(kind);
    const Scan s = scan(kind, kBlock + kBlock);
    EXPECT_EQ(
        "Szuka orientacji\nbegin photo_parameters 17\nAnalizuje\n"
        "Szuka orientacji\nbegin photo_parameters 17\nAnalizuje\n",
        s.console);
    EXPECT_EQ("17 17 ", s.output);
  }
}

// Output file contents for choice 1, one case per rule of the layout.
TEST(BlockScannerTest, LayoutRules) {
  const std::string eo = " EO_parameters 1 2 3 4 5 6\n";
  const std::string values = "1.000 2.000 3.000 4.0000 5.0000 6.0000\n";
  const std::string long_line = " comment " + std::string(250, 'x') + "\n";
  // The cases trace the rules: a line of exactly 22 characters is not a parameter line while one
  // of 23 is, missing fields print as nan, an identifier stays on the output line until a record
  // ends it, a line under 20 characters is skipped even when it nearly spells the end marker, and
  // a zero byte ends a line where it stands.
  const struct {
    std::string name;
    std::string photo;
    std::string output;
  } cases[] = {
      {"parameter line outside a block",
       eo + "begin photo_parameters 1\nend photo_parameters\n" + eo, "1 "},
      {"parameter line of 22 characters",
       "begin photo_parameters 1\n EO_parameters 1 2 3 4\n", "1 "},
      {"parameter line of 23 characters",
       "begin photo_parameters 1\n EO_parameters 1 2 3 45\n",
       "1 1.000 2.000 3.000 45.0000 nan nan\n"},
      {"two spaces or a tab before the keyword",
       "begin photo_parameters 1\n " + eo + "\t" + eo.substr(1), "1 "},
      {"block without a parameter line continues the line",
       "begin photo_parameters 1\nend photo_parameters\n"
       "begin photo_parameters 2\n" +
           eo,
       "1 2 " + values},
      {"second parameter line gets no identifier",
       "begin photo_parameters 1\n" + eo + eo, "1 " + values + values},
      {"end line of exactly 20 characters closes the block",
       "begin photo_parameters 1\nend photo_parameters\n" + eo, "1 "},
      {"19 characters never close a block",
       "begin photo_parameters 1\nend photo_parameter\n" + eo, "1 " + values},
      {"end marker followed by text closes the block",
       "begin photo_parameters 1\nend photo_parameters here\n" + eo, "1 "},
      {"begin marker glued to text", "begin photo_parametersX 17 18\n" + eo,
       "17 " + values},
      {"begin line inside an open block opens a new one",
       "begin photo_parameters 1\nbegin photo_parameters 2\n" + eo,
       "1 2 " + values},
      {"unclosed last block without a final line end",
       "begin photo_parameters 1\n" + eo.substr(0, eo.size() - 1),
       "1 " + values},
      {"lines longer than any buffer are still read",
       "begin photo_parameters 1\n" + long_line + eo +
           std::string(100000, 'y') + "\nbegin photo_parameters 2\n" + eo,
       "1 " + values + "2 " + values},
      {"CR LF line ends",
       "begin photo_parameters 1\r\n EO_parameters 1 2 3 4 5 6\r\n"
       "end photo_parameters\r\n",
       "1 " + values},
      {"identifier ends at any white space",
       "begin photo_parameters   17\t\v\r\n" + eo, "17 " + values},
      {"begin line without identifier", "begin photo_parameters\n" + eo,
       " " + values},
      {"tab after the marker stays in the second field",
       "begin photo_parameters\t17\n" + eo, " " + values},
      {"zero byte ends the line",
       "begin photo_parameters 17\0 18\n EO_parameters 1 2 3.25\0 4 5 6\n"s,
       "17 1.000 2.000 3.250 nan nan nan\n"},
      {"zero byte makes the line too short",
       "begin photo_parameters 1\n EO_par\0ameters 1 2 3 4 5 6\n"s, "1 "},
      {"empty input", "", ""},
  };
  // scan() runs each case with the small buffers too, so the layout must not depend on where a
  // line is split.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Scan s = scan(1, c.photo);
    EXPECT_EQ(c.output, s.output);
    EXPECT_EQ(ScanResult::completed, s.result);
  }
}

// Kind 2 echoes nothing, so the console holds only the begin message and the shown fields: the
// first two end at a space only, the identifier skips white space before it, and the fields are
// rejoined one space apart, leaving a trailing space when the identifier is empty.
TEST(BlockScannerTest, ConsoleShowsTheFieldsOfTheBeginLine) {
  const struct {
    std::string line;
    std::string shown;
  } cases[] = {
      {"begin photo_parameters 17 more", "begin photo_parameters 17"},
      {"begin photo_parameters", "begin photo_parameters "},
      {"begin photo_parameters\t17", "begin photo_parameters\t17 "},
      {"begin photo_parametersX  17", "begin photo_parametersX 17"},
      {"begin photo_parameters \t17", "begin photo_parameters 17"},
      {"begin photo_parameters ", "begin photo_parameters "},
      {"begin photo_parameters  ", "begin photo_parameters "},
      {"begin photo_parameters " + std::string(300, 'a'),
       "begin photo_parameters " + std::string(300, 'a')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ("Szuka orientacji\n" + c.shown + "\n", scan(2, c.line).console);
  }
}

// Only one CR directly before a LF belongs to the line end.
TEST(BlockScannerTest, ChoiceOneEchoKeepsOtherCarriageReturns) {
  // Besides the CR of a CR LF, an earlier CR stays in the echo, and a last line without a line
  // feed keeps its CR.
  const Scan s = scan(1,
                      "begin photo_parameters 1\n"
                      " a longer line with two CRs \r\r\n"
                      " a last line with a CR\r");
  EXPECT_EQ(
      "Szuka orientacji\nbegin photo_parameters 1\n"
      "opcja1\n a longer line with two CRs \r\n"
      "opcja1\n a last line with a CR\r\n",
      s.console);
}

// An end line writes "Analizuje" even outside a block, and one followed by text is never echoed,
// since scan_line tests the end marker before the block-line branch.
TEST(BlockScannerTest, EndLineIsNeverEchoedAndAlwaysAnnounced) {
  const Scan s = scan(1,
                      "end photo_parameters\nbegin photo_parameters 1\n"
                      "end photo_parameters and more text\n");
  EXPECT_EQ(
      "Analizuje\nSzuka orientacji\nbegin photo_parameters 1\nAnalizuje\n",
      s.console);
}

// Serves `data`, then fails as a disk would.
class FailingBuffer : public std::streambuf {
 public:
  // setg exposes all of data_ as the get area, so underflow is reached only once it is used up.
  explicit FailingBuffer(std::string data) : data_(std::move(data)) {
    setg(data_.data(), data_.data(), data_.data() + data_.size());
  }

 protected:
  // The istream's input functions catch what a stream buffer throws and set badbit, which scan()
  // reports as read_error.
  int_type underflow() override { throw std::ios_base::failure("read"); }

 private:
  std::string data_;
};

// The first block's record and the identifier 18 are written before the failure; the unfinished "
// EO_param" line is under 20 characters and yields nothing.
TEST(BlockScannerTest, ReadErrorEndsTheScanAfterWhatWasRead) {
  FailingBuffer buffer(kBlock + "begin photo_parameters 18\n EO_param");
  std::istream input(&buffer);
  std::ostringstream console;
  std::ostringstream output;
  EXPECT_EQ(ScanResult::read_error, convert(input, 1, console, output));
  EXPECT_EQ("17 612345.231 5612345.587 1845.371 0.1235 -1.2345 90.0000\n18 ",
            output.str());
}

}  // namespace
}  // namespace photo2eo
