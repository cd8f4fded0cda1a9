/*
 * Runs photo2eo-export. run_export parses the command line and refuses outputs that name PHOTO or
 * a standard stream, or --origin auto on a file that is not regular. It then readies the COLMAP
 * folder and hands one OutputFile per target to export_project. export_project reads the project
 * through an Exporter. With --origin auto, that first reading only counts and finds the bounds,
 * and a second reading writes around their middle; the two readings are compared by count and
 * checksum. Between the readings it refuses positions in degrees, image names the format cannot
 * hold, and repeated names, which it confirms by reading the names again. The files are begun only
 * when a writer is needed, and are committed at the end.
 */
#include "export/export_driver.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "common/command_line.h"
#include "common/output_file.h"
#include "common/project_file.h"
#include "export/command_line.h"
#include "export/exporter.h"
#include "export/image_names.h"
#include "extract/block_scanner.h"

#ifndef PHOTO2EO_VERSION
#error "PHOTO2EO_VERSION must name the version"
#endif

namespace photo2eo {
namespace {

namespace fs = std::filesystem;

// Exit status of a run that failed after the command line was accepted; run_export returns
// k_usage_error for a bad command line.
constexpr int k_failed = 1;
constexpr int k_usage_error = 2;

// Where single precision keeps steps of 2 mm and more in a metre unit.
constexpr double k_single_precision_reach = 16384;

// The files a COLMAP model folder holds; COLMAP reads the binary ones first.
constexpr std::string_view k_colmap_files[] = {"cameras.txt", "images.txt",
                                               "points3D.txt", "origin.txt"};
// ready_model_folder refuses a folder holding any of these files, since COLMAP would read them in
// place of the text model.
constexpr std::string_view k_colmap_binary_files[] = {
    "cameras.bin", "images.bin", "points3D.bin"};

// Every error line starts with the program name, as "photo2eo-export: message".
void fail(std::ostream& err, const std::string& message) {
  err << k_export_program << ": " << message << '\n';
}

// Inserts a comma before each group of three digits, counted from the right: for 1234567 the size
// is 7, so commas go before k = 1 and k = 4, giving "1,234,567".
std::string with_thousands(std::size_t n) {
  const std::string digits = std::to_string(n);
  std::string text;
  for (std::size_t k = 0; k < digits.size(); ++k) {
    if (k != 0 && (digits.size() - k) % 3 == 0) {
      text += ',';
    }
    text += digits[k];
  }
  return text;
}

// `all` is the full count, of which `names` holds the first few; for names {a, b, c} and all = 5
// the text is "'a', 'b', 'c', ...".
std::string listed(const std::vector<std::string>& names, std::size_t all) {
  std::string text;
  for (const std::string& name : names) {
    text += (text.empty() ? "" : ", ") + ("'" + name + "'");
  }
  if (all > names.size()) {
    text += ", ...";
  }
  return text;
}

// Reads `photo` once, each block handed to `sink`; false with `error` set.
template <class Sink>
bool read_into(const std::string& photo, Sink& sink, ScanOptions parsed,
               std::string& error) {
  // The reader turns the scanned lines into BlockRecords for `sink`. finish is called only after a
  // scan that succeeded.
  PhotographReader<Sink> reader(sink);
  if (!scan_project_file(photo, reader, parsed, error)) {
    return false;
  }
  reader.finish();
  return true;
}

// Reads the names again to tell whether hashes that repeat stand for names
// that repeat: a 64-bit hash is no proof.
class NameConfirmer {
 public:
  // Both arguments are held by reference, so they must outlive the confirmer.
  NameConfirmer(const ExportOptions& options,
                const std::vector<std::uint64_t>& hashes)
      : options_(options), hashes_(hashes) {}

  // Uses the same exported_name as Exporter, so it names exactly the photographs that the first
  // reading hashed, and skips the rest.
  void block(const BlockRecord& record) {
    if (exported_name(record, options_, name_)) {
      return;
    }
    const std::uint64_t hash = name_hash(name_);
    // binary_search needs `hashes_` sorted ascending. Only names whose hash is in the current
    // batch are kept, which bounds the memory used.
    if (!std::binary_search(hashes_.begin(), hashes_.end(), hash)) {
      return;
    }
    // Names are grouped by hash. Two different names under one hash are a collision and stay
    // apart; only the same name met twice is a true repeat.
    std::vector<std::string>& seen = seen_[hash];
    if (std::find(seen.begin(), seen.end(), name_) == seen.end()) {
      seen.push_back(name_);
    } else if (confirmed_.insert(name_).second &&
               first_.size() < ExportTally::k_named) {
      // insert's second is true only the first time a name is confirmed, so a name given to three
      // photographs is counted once. At most k_named names are listed.
      first_.push_back(shown(name_));
    }
  }
  std::size_t confirmed() const { return confirmed_.size(); }
  const std::vector<std::string>& first() const { return first_; }

 private:
  const ExportOptions& options_;
  const std::vector<std::uint64_t>& hashes_;
  std::string name_;
  std::unordered_map<std::uint64_t, std::vector<std::string>> seen_;
  std::unordered_set<std::string> confirmed_;
  std::vector<std::string> first_;
};

struct RepeatedNames {
  std::size_t count = 0;  // names given to more than one photograph
  std::vector<std::string> first;
};

// The names that repeat, read again a batch of repeated hashes at a time
// (a batch's names are held in memory); false with `error` set when the
// project cannot be read.
bool confirm_repeats(const ExportOptions& options, NameHashes& hashes,
                     RepeatedNames& repeated, std::string& error) {
  // Names are at most k_max_identifier long: 1 MiB of names at most.
  constexpr std::size_t k_batch = 256;
  // The last hash of the previous batch; nullopt starts from the smallest repeated hash.
  std::optional<std::uint64_t> after;
  for (;;) {
    // Each batch costs one more full reading of the project, so the loop ends at the first batch
    // that confirms a repeat.
    const NameHashes::Repeats repeats = hashes.repeated(after, k_batch);
    if (repeats.first.empty()) {
      return true;
    }
    NameConfirmer confirmer(options, repeats.first);
    if (!read_into(options.photo, confirmer, chosen_set(options.given),
                   error)) {
      return false;
    }
    if (confirmer.confirmed() > 0) {
      // Beyond the batch, a repeated hash is taken for a repeated name.
      repeated.count =
          repeats.count > k_batch ? repeats.count : confirmer.confirmed();
      repeated.first = confirmer.first();
      return true;
    }
    // A batch shorter than k_batch was the last one, and none of its hashes was a true repeat: the
    // names are all distinct.
    if (repeats.first.size() < k_batch) {
      return true;
    }
    after = repeats.first.back();
  }
}

// What the run tells on standard error of the photographs it left out.
void tell_skipped(const ExportTally& tally, const ExportOptions& options,
                  std::ostream& err) {
  // The reasons are indexed by Skip (no_set, unreadable, no_name, long_name), so their order must
  // follow the enum's.
  const std::string set = options.given ? "GIVEN" : "EO";
  const std::string reasons[] = {
      "without " + set + " parameters",
      "with an " + set + " value that cannot be read",
      "with no identifier",
      "with an identifier or image name longer than " +
          with_thousands(k_max_identifier) + " bytes",
  };
  // Nothing is printed unless some photograph was skipped.
  std::size_t all = 0;
  for (const std::size_t n : tally.skipped) {
    all += n;
  }
  if (all == 0) {
    return;
  }
  // The output reads, for example: "2 photographs not exported: 1 without EO parameters ('a'); 1
  // with no identifier (...)". Kinds with a count of zero are left out.
  err << k_export_program << ": " << with_thousands(all)
      << (all == 1 ? " photograph" : " photographs") << " not exported:";
  bool first = true;
  for (std::size_t k = 0; k < tally.skipped.size(); ++k) {
    if (tally.skipped[k] == 0) {
      continue;
    }
    err << (first ? " " : "; ") << with_thousands(tally.skipped[k]) << ' '
        << reasons[k] << " ("
        << listed(tally.first_skipped[k], tally.skipped[k]) << ')';
    first = false;
  }
  err << '\n';
}

// The distance from the origin beyond which single-precision readers lose
// millimetres, and the step they keep there.
void warn_of_single_precision(const ExportTally& tally, const Vector3& origin,
                              bool origin_none, std::ostream& err) {
  // `reach` is the largest distance of either bound from the origin on any axis, so it is the
  // farthest a written position can lie.
  double reach = 0;
  for (std::size_t k = 0; k < 3; ++k) {
    reach = std::max({reach, std::abs(tally.high[k] - origin[k]),
                      std::abs(tally.low[k] - origin[k])});
  }
  // Written negated so that a NaN reach also returns without a warning.
  if (!(reach >= k_single_precision_reach)) {
    return;
  }
  // The spacing of floats at the reach: 2^(exponent - 23).
  const double step = std::ldexp(1.0, std::ilogb(reach) - 23);
  std::string reach_text;
  append_number(reach_text, std::round(reach));
  std::string step_text;
  append_number(step_text, step);
  err << k_export_program << ": warning: positions reach " << reach_text
      << " units from the origin, where a reader that keeps them in single "
         "precision rounds them to steps of "
      << step_text << " units"
      << (origin_none ? "; --origin auto keeps them near 0" : "") << '\n';
}

// The model folder of -f colmap made ready: refused when it holds a binary
// model COLMAP would read instead, made when it is missing. `made` tells
// whether it was made here.
bool ready_model_folder(const std::string& folder, bool& made,
                        std::string& error) {
  made = false;
  std::error_code code;
  // The error_code form does not throw; a missing folder yields a status that does not exist, and
  // the folder is then made.
  const fs::file_status status = fs::status(folder, code);
  if (fs::exists(status)) {
    if (!fs::is_directory(status)) {
      error = "cannot write the model to " + folder + ": it is not a folder";
      return false;
    }
    for (const std::string_view binary : k_colmap_binary_files) {
      const fs::path path = fs::path(folder) / binary;
      // symlink_status counts even a dangling link under one of those names as present.
      if (fs::exists(fs::symlink_status(path, code))) {
        error = folder + " holds " + std::string(binary) +
                ", which COLMAP reads before the text model and would use "
                "instead of it; remove cameras.bin, images.bin and "
                "points3D.bin or name another folder with -o";
        return false;
      }
    }
    return true;
  }
  // create_directory makes only the last level, so a missing parent folder makes this fail with
  // code's message.
  if (!fs::create_directory(folder, code)) {
    error = "cannot make the folder " + folder + ": " + code.message();
    return false;
  }
  // run_export removes a folder made here when the export then fails.
  made = true;
  return true;
}

// For colmap the targets are the folder's four files in k_colmap_files order; make_writer takes
// files[0..3] in that same order.
std::vector<std::string> output_targets(const ExportOptions& options) {
  if (options.format != ExportFormat::colmap) {
    return {options.output};
  }
  std::vector<std::string> targets;
  for (const std::string_view file : k_colmap_files) {
    targets.push_back((fs::path(options.output) / file).string());
  }
  return targets;
}

// The writer of the format, on the outputs' streams.
std::unique_ptr<PoseWriter> make_writer(
    const ExportOptions& options,
    const std::vector<std::unique_ptr<OutputFile>>& files,
    const Vector3& origin) {
  // Dereferences format and camera; a parse that returned run has set format, and camera is
  // dereferenced only for the colmap and transforms cases.
  switch (*options.format) {
    case ExportFormat::colmap:
      return std::make_unique<ColmapWriter>(
          files[0]->stream(), files[1]->stream(), files[2]->stream(),
          files[3]->stream(), *options.camera, origin);
    case ExportFormat::transforms:
      return std::make_unique<TransformsWriter>(files[0]->stream(),
                                                *options.camera, origin);
    case ExportFormat::opk_csv:
      // opk-csv falls out of the switch to the writer below, which needs neither camera nor
      // origin.
      break;
  }
  return std::make_unique<OpkCsvWriter>(files[0]->stream());
}

// The run once the command line is taken and the outputs are made ready.
int export_project(const ExportOptions& options,
                   std::vector<std::unique_ptr<OutputFile>>& files,
                   std::ostream& out, std::ostream& err) {
  std::string error;
  // Every file is prepared before any reading; the first one that fails stops the run with its
  // target named.
  std::vector<OutputFile*> made;
  for (const auto& file : files) {
    if (!file->prepare(error)) {
      fail(err, "cannot write " + file->target() + ": " + error);
      return k_failed;
    }
    made.push_back(file.get());
  }
  // Built only once every file is prepared, so it covers every return that follows.
  const ReleaseUnwritten release(made);
  // The writers are built on the files' streams, so begin_all must succeed before make_writer.
  // With auto origin it runs only after the checks of the first reading pass.
  const auto begin_all = [&] {
    for (OutputFile* file : made) {
      if (!file->begin(error)) {
        fail(err, "cannot write " + file->target() + ": " + error);
        return false;
      }
    }
    return true;
  };

  // With the origin known, the first reading writes; otherwise it finds the
  // origin and a second one writes.
  const bool two_readings = options.origin == OriginChoice::automatic;
  // The none choice keeps a zero origin, so positions are written as they are.
  Vector3 origin = options.origin == OriginChoice::given ? options.origin_value
                                                         : Vector3{0, 0, 0};
  std::unique_ptr<PoseWriter> writer;
  if (!two_readings) {
    if (!begin_all()) {
      return k_failed;
    }
    writer = make_writer(options, files, origin);
  }
  // A file can be read again for the other set, should the positions look
  // like degrees; a pipe gives both sets at once.
  std::error_code code;
  // A regular file is read for the chosen set only and can be read again. A pipe is read once,
  // with both sets, so that the degree evidence sees both.
  const bool regular = fs::is_regular_file(options.photo, code);
  // With auto origin, writer is still null here, so this reading only counts, hashes and measures
  // the bounds.
  Exporter first(options, writer.get(), origin, true);
  if (!read_into(options.photo, first,
                 regular ? chosen_set(options.given) : k_both_sets, error)) {
    fail(err, error);
    return k_failed;
  }
  const ExportTally& tally = first.tally();
  tell_skipped(tally, options, err);
  // A project with no exportable photograph fails rather than write empty outputs.
  if (tally.exported == 0) {
    fail(err, "no photograph in " + options.photo + " has " +
                  (options.given ? "GIVEN" : "EO") +
                  " parameters to export; nothing written");
    return k_failed;
  }
  bool degrees = false;
  // Evidence stays possible only while every position seen could be longitude and latitude;
  // otherwise no second look is needed.
  if (first.evidence().possible()) {
    if (regular) {
      DegreeEvidence evidence(options.northing_first);
      if (!read_into(options.photo, evidence, k_both_sets, error)) {
        fail(err, error);
        return k_failed;
      }
      // This second reading takes both sets from a file that the first reading read for one set
      // only.
      degrees = evidence.looks_like_degrees();
    } else {
      degrees = first.evidence().looks_like_degrees();
    }
  }
  if (degrees) {
    fail(err,
         "the positions look like longitude and latitude in degrees; "
         "these formats need positions in a metric frame (a projected "
         "or local system); nothing written");
    return k_failed;
  }
  if (tally.unfit_names > 0) {
    fail(err, with_thousands(tally.unfit_names) + " image " +
                  (tally.unfit_names == 1 ? "name" : "names") + " that " +
                  (options.format == ExportFormat::colmap
                       ? "COLMAP's text model cannot hold (white space or "
                         "control characters): "
                       : "JSON cannot hold (not UTF-8): ") +
                  listed(tally.first_unfit, tally.unfit_names) +
                  "; nothing written");
    return k_failed;
  }
  // A batch size of 0 asks only whether any hash repeats, without listing them.
  if (first.hashes().repeated(std::nullopt, 0).count > 0) {
    if (!regular) {
      fail(err, "image names repeat, but " + options.photo +
                    " cannot be read again to name them (it is no regular "
                    "file); nothing written");
      return k_failed;
    }
    RepeatedNames repeated;
    if (!confirm_repeats(options, first.hashes(), repeated, error)) {
      fail(err, error);
      return k_failed;
    }
    if (repeated.count > 0) {
      fail(err, with_thousands(repeated.count) + " image " +
                    (repeated.count == 1 ? "name is" : "names are") +
                    " given to more than one photograph: " +
                    listed(repeated.first, repeated.count) +
                    " (--image-name makes the names from the identifiers); "
                    "nothing written");
      return k_failed;
    }
  }
  if (two_readings) {
    for (std::size_t k = 0; k < 3; ++k) {
      // A whole number, easy to read back and to add again.
      origin[k] = std::round(tally.low[k] / 2 + tally.high[k] / 2);
    }
    if (!begin_all()) {
      return k_failed;
    }
    writer = make_writer(options, files, origin);
    Exporter second(options, writer.get(), origin, false);
    if (!read_into(options.photo, second, chosen_set(options.given), error)) {
      fail(err, error);
      return k_failed;
    }
    // The count and the checksum of names and value bits must match the first reading's, so a
    // project rewritten in between is refused.
    if (second.tally().exported != tally.exported ||
        second.checksum() != first.checksum()) {
      fail(err, options.photo + " changed while it was read; nothing written");
      return k_failed;
    }
  }
  writer->finish();
  for (OutputFile* file : made) {
    // Files written in place are finished here; finish_and_commit then takes all the prepared
    // files.
    if (file->in_place() && !file->finish(error)) {
      fail(err, "cannot write " + file->target() + ": " + error);
      return k_failed;
    }
  }
  if (!finish_and_commit(made, error)) {
    fail(err, "cannot write " + error);
    return k_failed;
  }
  // Only opk-csv with --origin none skips the warning; every other combination writes positions
  // relative to an origin.
  if (options.format != ExportFormat::opk_csv ||
      options.origin != OriginChoice::none) {
    warn_of_single_precision(tally, origin,
                             options.origin == OriginChoice::none, err);
  }
  out << k_export_program << ": " << with_thousands(tally.exported)
      << (tally.exported == 1 ? " photograph" : " photographs")
      << " written to " << options.output << " ("
      << format_name(*options.format) << ", origin " << position_text(origin)
      << ")\n";
  // Returns flush_output's status; its last text is added to a failure message, telling that the
  // files were written.
  return flush_output(out, err, k_export_program, "summary",
                      " (the files were written)");
}

// Why the outputs cannot be written where they are named: a usage error.
std::string refused_targets(const ExportOptions& options,
                            const std::vector<std::string>& targets) {
  // An empty result means that every target may be written.
  for (const std::string& target : targets) {
    if (same_file(target, options.photo)) {
      return "-o: '" + target + "' is PHOTO, '" + options.photo + "'";
    }
    const std::string_view stream = standard_stream(target);
    if (!stream.empty()) {
      return "-o: '" + target + "' is " + std::string(stream);
    }
  }
  return {};
}

}  // namespace

int run_export(int argc, char* argv[], std::ostream& out, std::ostream& err) {
  ExportOptions options;
  std::string error;
  ExportParsed parsed = parse_export_command_line(argc, argv, options, error);
  std::vector<std::string> targets;
  if (parsed == ExportParsed::run) {
    targets = output_targets(options);
    error = refused_targets(options, targets);
    std::error_code code;
    // Auto origin needs two readings. A PHOTO that exists but is neither a regular file nor a
    // folder (a pipe or a device) is refused here, as a usage error.
    if (error.empty() && options.origin == OriginChoice::automatic &&
        fs::exists(options.photo, code) &&
        !fs::is_regular_file(options.photo, code) &&
        !fs::is_directory(options.photo, code)) {
      error = "--origin auto reads PHOTO twice, and '" + options.photo +
              "' is no regular file (a pipe?); give --origin X,Y,Z or "
              "--origin none";
    }
    // Any refusal above turns an accepted command line into a usage error, so it prints the usage
    // as well.
    parsed = error.empty() ? ExportParsed::run : ExportParsed::usage_error;
  }
  switch (parsed) {
    case ExportParsed::help:
      out << export_usage();
      return flush_output(out, err, k_export_program, "help", "");
    case ExportParsed::version:
      out << k_export_program << ' ' << PHOTO2EO_VERSION << '\n';
      return flush_output(out, err, k_export_program, "version", "");
    case ExportParsed::usage_error:
      fail(err, error);
      // The usage text follows the error message on standard error.
      err << export_usage();
      return k_usage_error;
    case ExportParsed::run:
      break;
  }

  // The folder is readied before the OutputFiles are created in it.
  bool made_folder = false;
  if (options.format == ExportFormat::colmap &&
      !ready_model_folder(options.output, made_folder, error)) {
    fail(err, error);
    return k_failed;
  }
  int status = k_failed;
  {
    std::vector<std::unique_ptr<OutputFile>> files;
    files.reserve(targets.size());
    for (const std::string& target : targets) {
      files.push_back(std::make_unique<OutputFile>(target));
    }
    status = export_project(options, files, out, err);
  }
  if (status != 0 && made_folder) {
    std::error_code code;
    // remove fails, reporting through `code`, on a folder that is not empty, so files already in
    // it are kept.
    fs::remove(options.output, code);  // only when still empty
  }
  return status;
}

}  // namespace photo2eo
