#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "report/differences.h"
#include "report/photographs.h"

namespace photo2eo {

// What the command line decides once for the whole report.
struct ViewSettings {
  AngleUnit angle_unit = AngleUnit::deg;
  bool northing_first = false;  // value 1 is northing, value 2 easting
  double outlier_factor = 3;
};

// A position or a difference on the map: easting and northing.
struct Planar {
  double e = 0;
  double n = 0;
};

// The project as the analysis and every writer see it: the settings, and for
// each photograph its positions, its differences and what the analysis made
// of it (used, outlier, flight line). Positions and differences are taken
// from the photographs on demand; only the verdicts are stored, a few bytes
// a photograph.
class ProjectView {
 public:
  // `photographs` is borrowed for the lifetime of the view.
  ProjectView(const Photographs& photographs, const ViewSettings& settings);

  const Photographs& photographs() const { return photographs_; }
  const Photograph& operator[](std::size_t i) const { return photographs_[i]; }
  std::size_t size() const { return photographs_.size(); }
  const ViewSettings& settings() const { return settings_; }
  double half() const { return half_; }

  // Values 1 and 2 of a set, or dX and dY of differences, as easting and
  // northing.
  Planar planar(const OrientationValues& values) const {
    return planar(values.value[0], values.value[1]);
  }
  Planar planar(const Differences& d) const { return planar(d[d_x], d[d_y]); }
  // The one place that knows which of value 1 and value 2 is easting.
  Planar planar(double first, double second) const {
    return settings_.northing_first ? Planar{second, first}
                                    : Planar{first, second};
  }

  // The set whose position the map and the GIS layer show: EO where values 1
  // and 2 are readable, else GIVEN; nullptr when neither has a position.
  const OrientationValues* map_set(std::size_t i) const;
  std::optional<Planar> map_position(std::size_t i) const;
  // Where the photograph was flown: GIVEN where values 1 and 2 are
  // readable, else EO; nullptr when neither has a position.
  const OrientationValues* flown_set(std::size_t i) const;
  std::optional<Planar> flown_position(std::size_t i) const;

  // EO minus GIVEN, where the photograph has both sets.
  std::optional<Differences> differences(std::size_t i) const {
    return photo2eo::differences(photographs_[i], half_);
  }
  // The differences of a photograph the statistics can use.
  std::optional<Differences> used_differences(std::size_t i) const {
    return used(i) ? differences(i) : std::nullopt;
  }

  // dE, dN and dZ of a photograph the statistics use: what the outlier test
  // needs, without the angles.
  std::optional<std::array<double, 3>> used_shifts(std::size_t i) const {
    if (!used(i)) {
      return std::nullopt;
    }
    const auto& eo = photographs_[i].eo.value;
    const auto& given = photographs_[i].given.value;
    const Planar h = planar(eo[0] - given[0], eo[1] - given[1]);
    return std::array<double, 3>{h.e, h.n, eo[2] - given[2]};
  }

  // Both sets readable, every difference finite.
  bool used(std::size_t i) const { return (flags_[i] & k_used) != 0; }
  // Set aside by the outlier test: in no mean, fit or figure.
  bool outlier(std::size_t i) const { return (flags_[i] & k_outlier) != 0; }
  // Used and no outlier: in the means, the fit and the figures.
  bool counted(std::size_t i) const {
    return (flags_[i] & (k_used | k_outlier)) == k_used;
  }
  // The flight line, 1, 2, ..., or 0 for none.
  std::uint32_t line(std::size_t i) const {
    return lines_.empty() ? 0 : lines_[i];
  }

  // For the analysis, which starts from a view without verdicts.
  void set_outlier(std::size_t i) { flags_[i] |= k_outlier; }
  // Every photograph in no line, until set_line says otherwise.
  void clear_lines() { lines_.assign(photographs_.size(), 0); }
  void set_line(std::size_t i, std::uint32_t line) { lines_[i] = line; }

 private:
  static constexpr std::uint8_t k_used = 1;
  static constexpr std::uint8_t k_outlier = 2;

  const Photographs& photographs_;
  ViewSettings settings_;
  double half_;
  std::vector<std::uint8_t> flags_;
  std::vector<std::uint32_t> lines_;  // empty until lines are found
};

}  // namespace photo2eo
