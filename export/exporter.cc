/*
 * Turns each block of a project reading into an exported photograph. exported_name decides which
 * blocks count and under which name. Exporter::block tallies the skips, unfit names, bounds, name
 * hashes and a checksum, and passes poses to the writer when it has one. DegreeEvidence gathers
 * the positions of both sets, and the per-photograph differences between them, to judge whether
 * the positions are degrees. lower_median_of_pairs picks the median of those differences in place.
 */
#include "export/exporter.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

#include "export/image_names.h"

namespace photo2eo {
namespace {

// Infinity and NaN fail the comparison, as does any value beyond k_largest_value.
bool readable(const OrientationValues& values) {
  return std::ranges::all_of(values.value, [](double v) {
    return std::abs(v) <= k_largest_value;  // false for NaN
  });
}

}  // namespace

std::optional<Skip> exported_name(const BlockRecord& record,
                                  const ExportOptions& options,
                                  std::string& name) {
  // The checks run in this order, so a block with no line of the set and no identifier counts only
  // as no_set.
  if (!(options.given ? record.has_given : record.has_eo)) {
    return Skip::no_set;
  }
  if (!readable(options.given ? record.given : record.eo)) {
    return Skip::unreadable;
  }
  if (record.identifier.empty()) {
    return Skip::no_name;
  }
  if (record.identifier_too_long) {
    return Skip::long_name;
  }
  // The identifier passed its own length check; the expanded name can still grow past
  // k_max_identifier.
  expand_image_name(options.image_name, record.identifier, name);
  if (name.size() > k_max_identifier) {
    return Skip::long_name;
  }
  return std::nullopt;
}

ExportedPose pose_of(const OrientationValues& values,
                     const ExportOptions& options, const Vector3& origin) {
  const auto& v = values.value;
  const EastNorth at = east_north(v[0], v[1], options.northing_first);
  // 180 divided by the unit's half circle turns one of its angles into degrees.
  const double to_degrees = 180 / half_circle(options.angle_unit);
  ExportedPose pose;
  // Easting and northing are first put in that order, whatever --axes gave, and the origin is then
  // taken from each axis.
  pose.position = {at.e - origin[0], at.n - origin[1], v[2] - origin[2]};
  // The table of angles needs no rotation.
  if (options.format != ExportFormat::opk_csv) {
    pose.camera_to_world =
        camera_to_world(v[3], v[4], v[5], options.angle_unit);
  }
  // Degrees are copied as they are, so that no rounding from multiplying by 1 enters.
  pose.angles_in_degrees =
      options.angle_unit == AngleUnit::deg
          ? Vector3{v[3], v[4], v[5]}
          : Vector3{v[3] * to_degrees, v[4] * to_degrees, v[5] * to_degrees};
  return pose;
}

Exporter::Exporter(const ExportOptions& options, PoseWriter* writer,
                   const Vector3& origin, bool first_reading)
    : options_(options),
      writer_(writer),
      origin_(origin),
      first_reading_(first_reading),
      evidence_(options.northing_first) {}

void Exporter::count_skip(Skip why, std::string_view identifier) {
  // The Skip value indexes both skipped and first_skipped.
  const auto k = static_cast<std::size_t>(why);
  ++tally_.skipped[k];
  if (tally_.first_skipped[k].size() < ExportTally::k_named) {
    tally_.first_skipped[k].push_back(shown(identifier));
  }
}

void Exporter::block(const BlockRecord& record) {
  if (first_reading_) {
    // Evidence sees every block, even those skipped for export.
    evidence_.block(record);
  }
  if (const auto why = exported_name(record, options_, name_)) {
    count_skip(*why, record.identifier);
    return;
  }
  // colmap needs a name that fits a line split at spaces, transforms needs valid UTF-8, and
  // opk-csv takes any name.
  const bool fits =
      options_.format == ExportFormat::colmap
          ? fits_a_spaced_line(name_)
          : options_.format != ExportFormat::transforms || valid_utf8(name_);
  // An unfit name is still counted and exported in this reading; the driver refuses the run
  // afterwards when unfit_names > 0.
  if (!fits) {
    if (tally_.first_unfit.size() < ExportTally::k_named) {
      tally_.first_unfit.push_back(shown(name_));
    }
    ++tally_.unfit_names;
  }
  const std::uint64_t hash = name_hash(name_);
  // The values' bits too: a project rewritten between two readings must
  // not pass for the same.
  std::uint64_t values_hash = hash;
  // Each value's bits are mixed in after the name hash, so a change in any value changes
  // values_hash.
  for (const double v : (options_.given ? record.given : record.eo).value) {
    values_hash =
        (values_hash ^ std::bit_cast<std::uint64_t>(v)) * 0x9E3779B97F4A7C15;
  }
  // The sum does not depend on the order of the blocks.
  checksum_ += values_hash ^ (values_hash >> 29);
  // Only the first reading keeps hashes; NameHashes then serves the repeat check.
  if (first_reading_) {
    hashes_.add(hash);
  }
  const OrientationValues& values = options_.given ? record.given : record.eo;
  const EastNorth at =
      east_north(values.value[0], values.value[1], options_.northing_first);
  const Vector3 position = {at.e, at.n, values.value[2]};
  for (std::size_t k = 0; k < 3; ++k) {
    // The first exported position sets both bounds, so the zero starting bounds never take part.
    if (tally_.exported == 0 || position[k] < tally_.low[k]) {
      tally_.low[k] = position[k];
    }
    if (tally_.exported == 0 || position[k] > tally_.high[k]) {
      tally_.high[k] = position[k];
    }
  }
  ++tally_.exported;
  // With no writer, the photograph is only counted.
  if (writer_ != nullptr) {
    ExportedPose pose = pose_of(values, options_, origin_);
    pose.name = name_;
    writer_->write(pose);
  }
}

void DegreeEvidence::block(const BlockRecord& record) {
  // Once some position rules out degrees, nothing more is gathered.
  if (!test_.possible()) {
    return;
  }
  // Both sets' positions are tested, whichever set is exported; non-finite positions are passed
  // over.
  for (const auto& [has, set] : {std::pair{record.has_given, &record.given},
                                 std::pair{record.has_eo, &record.eo}}) {
    const auto& v = set->value;
    if (has && std::isfinite(v[0]) && std::isfinite(v[1])) {
      test_.add(east_north(v[0], v[1], northing_first_));
    }
  }
  // The differences gathered so far are freed, since the verdict will not need them.
  if (!test_.possible()) {
    differences_.clear();
    differences_.shrink_to_fit();
    count_ = 0;
    return;
  }
  // A photograph the report would compare: both sets whole.
  if (!record.has_eo || !record.has_given || !readable(record.eo) ||
      !readable(record.given)) {
    return;
  }
  const auto& eo = record.eo.value;
  const auto& given = record.given.value;
  const EastNorth d =
      east_north(eo[0] - given[0], eo[1] - given[1], northing_first_);
  // A new chunk holds k_chunk pairs (2 * k_chunk floats) and is left uninitialised; only the slots
  // below count_ are ever read.
  if (count_ % k_chunk == 0) {
    differences_.push_back(
        std::make_unique_for_overwrite<float[]>(2 * k_chunk));
  }
  // For count_ = 65537, the pair goes in the last chunk, which is the second, at floats 2 and 3.
  float* pair = &differences_.back()[2 * (count_ % k_chunk)];
  pair[0] = static_cast<float>(std::hypot(d.e, d.n));
  pair[1] = static_cast<float>(std::abs(eo[2] - given[2]));
  ++count_;
}

bool DegreeEvidence::looks_like_degrees() const {
  // With no pair, the verdict rests on the positions alone.
  if (count_ == 0) {
    // No photograph with both sets: the report then shows no figure and
    // need not ask, but these formats need metres whatever the file holds.
    return test_.narrow();
  }
  return test_.verdict(lower_median_of_pairs(differences_, count_, k_chunk, 0),
                       lower_median_of_pairs(differences_, count_, k_chunk, 1),
                       true);
}

float lower_median_of_pairs(const std::vector<std::unique_ptr<float[]>>& chunks,
                            std::size_t count, std::size_t chunk,
                            std::size_t which) {
  // Non-negative floats sort as their bit patterns do: the wanted one is
  // found a byte at a time, from the highest.
  std::size_t rank = (count - 1) / 2;
  std::uint32_t prefix = 0;
  std::uint32_t mask = 0;
  // Four passes of 8 bits, from the highest byte. mask and prefix keep each pass to the values
  // whose higher bytes match the digits chosen so far.
  for (int shift = 24; shift >= 0; shift -= 8) {
    std::array<std::size_t, 256> counts{};
    for (std::size_t i = 0; i < count; ++i) {
      const auto bits = std::bit_cast<std::uint32_t>(
          chunks[i / chunk][2 * (i % chunk) + which]);
      if ((bits & mask) == prefix) {
        ++counts[(bits >> shift) & 0xFF];
      }
    }
    std::uint32_t digit = 0;
    // Walks the buckets, taking off each one's count, until it reaches the bucket that holds the
    // value of that rank.
    while (rank >= counts[digit]) {
      rank -= counts[digit];
      ++digit;
    }
    prefix |= digit << shift;
    mask |= std::uint32_t{0xFF} << shift;
  }
  // After the four passes, prefix is the whole bit pattern of the selected value.
  return std::bit_cast<float>(prefix);
}

}  // namespace photo2eo
