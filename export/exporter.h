#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/degrees.h"
#include "export/command_line.h"
#include "export/name_hashes.h"
#include "export/photograph_reader.h"
#include "export/pose_writers.h"

namespace photo2eo {

// Beyond this a value is taken as unreadable: every number written from
// it (a difference from the origin, degrees from radians, a rotated
// position) stays finite.
inline constexpr double k_largest_value = 0x1p1000;

// Why a photograph is not exported.
enum class Skip : std::uint8_t {
  no_set,      // its block has no line of the chosen set
  unreadable,  // a value of that line cannot be read
  no_name,     // its begin line has no identifier
  long_name,   // its identifier or image name is beyond k_max_identifier
  k_count,
};

// How many photographs a reading found of each kind, and the first few
// identifiers of each.
struct ExportTally {
  static constexpr std::size_t k_named = 3;
  std::size_t exported = 0;
  std::array<std::size_t, static_cast<std::size_t>(Skip::k_count)> skipped{};
  std::array<std::vector<std::string>, static_cast<std::size_t>(Skip::k_count)>
      first_skipped;
  // Image names the format cannot hold.
  std::size_t unfit_names = 0;
  std::vector<std::string> first_unfit;
  // The exported positions' bounds, easting, northing and height.
  Vector3 low = {0, 0, 0};
  Vector3 high = {0, 0, 0};
};

// The name a block is exported under in `name`, or why it is not exported.
// Shared by every reading, so that each one takes the same photographs.
std::optional<Skip> exported_name(const BlockRecord& record,
                                  const ExportOptions& options,
                                  std::string& name);

// The values of the chosen set as position and rotation.
ExportedPose pose_of(const OrientationValues& values,
                     const ExportOptions& options, const Vector3& origin);

// What tells degrees from metres, gathered a block at a time: the positions
// of both sets and, while every one could be degrees, each photograph's
// horizontal and height differences, two floats in chunks.
class DegreeEvidence {
 public:
  explicit DegreeEvidence(bool northing_first)
      : northing_first_(northing_first) {}
  void block(const BlockRecord& record);
  // Whether every position so far could be degrees.
  bool possible() const { return test_.possible(); }
  bool looks_like_degrees() const;

 private:
  static constexpr std::size_t k_chunk = 65536;
  bool northing_first_;
  DegreeTest test_;
  std::vector<std::unique_ptr<float[]>> differences_;
  std::size_t count_ = 0;
};

// The sink of one reading of the project: counts, checks and (when given a
// writer) writes each photograph.
class Exporter {
 public:
  // `options` and `writer` are borrowed; without a writer the reading only
  // looks. The first reading keeps the names' hashes, to find repeats, and
  // the evidence of degrees; a later one only counts.
  Exporter(const ExportOptions& options, PoseWriter* writer,
           const Vector3& origin, bool first_reading);

  void block(const BlockRecord& record);

  const ExportTally& tally() const { return tally_; }
  NameHashes& hashes() { return hashes_; }
  // What this reading exported, names and values, in one number: another
  // reading of an unchanged project gives the same.
  std::uint64_t checksum() const { return checksum_; }
  const DegreeEvidence& evidence() const { return evidence_; }

 private:
  void count_skip(Skip why, std::string_view identifier);

  const ExportOptions& options_;
  PoseWriter* writer_;
  Vector3 origin_;
  bool first_reading_;
  ExportTally tally_;
  NameHashes hashes_;
  std::uint64_t checksum_ = 0;
  std::string name_;
  DegreeEvidence evidence_;
};

// The lower median of every `which`-th (0 or 1) of the pairs in `chunks`,
// `count` pairs, k_chunk pairs a chunk; by radix selection, so nothing is
// copied. Non-negative values.
float lower_median_of_pairs(const std::vector<std::unique_ptr<float[]>>& chunks,
                            std::size_t count, std::size_t chunk,
                            std::size_t which);

}  // namespace photo2eo
