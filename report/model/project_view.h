#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "report/model/coordinate_system.h"
#include "report/model/differences.h"
#include "report/model/mercator.h"
#include "report/model/photographs.h"
#include "report/model/planar.h"

namespace photo2eo {

// Longitude and latitude on an ellipsoid, from a geographic --crs, or
// Mercator positions taken back to them.
struct Ellipsoidal {
  double radians = 0;          // one unit of the positions' angles in radians
  double semi_major_axis = 0;  // metres
  double flattening = 0;
  std::optional<MercatorProjection> mercator = {};  // radians is then 1
};

// The stage of the outlier test that judged a photograph used.
enum class OutlierStage : std::uint8_t {
  none,     // not used
  project,  // stage 1: against the project's centre and scale
  line,     // stage 2: against the median of the others in its line
  terms,    // stage 3: in a line too short for stage 2, after the terms
};

// What explains an outlier, where the file shows it.
enum class OutlierPattern : std::uint8_t {
  none,
  camera_event,  // its EO fits the GIVEN of the photograph next to it
  zero_given,    // GIVEN is 0 0 0
  height_sign,   // its dZ fits with the sign of one height flipped
  line_part,     // a part of its line shares one offset
};

// What the command line decides once for the whole report.
struct ViewSettings {
  AngleUnit angle_unit = AngleUnit::deg;
  bool northing_first = false;  // value 1 is northing, value 2 easting
  double outlier_factor = 3;
  bool crs = false;  // --crs named the system
  // Named after every length and height: "units" without --crs or --unit;
  // m, ft and ftUS by their symbols, any other unit by its name.
  std::string length_unit = "units";
  std::string height_unit = "units";
  // The units as the summary's lines name them: "m", else the name.
  std::string length_unit_name = "units";
  std::string height_unit_name = "units";
  std::string position_unit = {};  // of longitude and latitude: "degree"
  // Metres in one unit of lengths and of heights; 0 where not known.
  double length_metres = 0;
  double height_metres = 0;
  // --given-accuracy: the GIVEN positions' own RMSE_H and RMSE_V, in the
  // unit of lengths.
  std::optional<double> given_horizontal = {};
  std::optional<double> given_vertical = {};
  // The unit of lengths in one unit of heights: where a height meets
  // lengths (dXYZ, RMSE_3D) it is taken into their unit first; 1 where
  // either unit is not known.
  double height_scale() const {
    return length_metres > 0 && height_metres > 0
               ? height_metres / length_metres
               : 1;
  }
  // Both units known and different: a figure that holds both says so.
  bool units_differ() const { return height_scale() != 1; }
  // Set for geographic positions: every length is then measured in metres
  // in a local frame.
  std::optional<Ellipsoidal> ellipsoidal = {};
  // "ellipsoidal", a vertical datum, or empty: heights as given.
  std::string height_system = {};
  // Lengths on a projection whose grid scale strays beyond 0.999-1.001 over
  // its area of use: the least and greatest scale.
  std::optional<std::array<double, 2>> grid_scale = {};
};

// Takes into `settings` what `system` says of lengths, heights and, for
// longitude and latitude, the ellipsoid.
void take_coordinate_system(const CoordinateSystem& system,
                            ViewSettings& settings);

// How a unit is named after a number: "m", "ft", "ftUS", else its name.
std::string unit_symbol(std::string_view name);
// Takes a unit of lengths or heights (`metres` in one) into `settings`.
void take_length_unit(std::string_view name, double metres,
                      ViewSettings& settings);
void take_height_unit(std::string_view name, double metres,
                      ViewSettings& settings);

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
  // northing, in the positions' own unit.
  Planar planar(const OrientationValues& values) const {
    return planar(values.value[0], values.value[1]);
  }
  Planar planar(const Differences& d) const { return planar(d[d_x], d[d_y]); }
  // The one place that knows which of value 1 and value 2 is easting.
  Planar planar(double first, double second) const {
    return settings_.northing_first ? Planar{second, first}
                                    : Planar{first, second};
  }

  // The step from `from` to `to` (positions as planar() gives them) in the
  // unit of lengths: for longitude and latitude, metres east as
  // delta-longitude N cos(phi) and north as delta-latitude M, with the radii
  // of curvature at their mean latitude and the longitude wrapped.
  Planar step(Planar from, Planar to) const {
    return ellipsoidal_ ? metric_step(from, to)
                        : Planar{to.e - from.e, to.n - from.n};
  }
  // Positions are longitude and latitude.
  bool geographic() const {
    return ellipsoidal_.has_value() && !ellipsoidal_->mercator;
  }
  // Positions are Mercator's, lengths measured on the ellipsoid.
  bool mercator() const {
    return ellipsoidal_.has_value() && ellipsoidal_->mercator.has_value();
  }

  // A set's position on the map, in the unit of lengths; for longitude and
  // latitude, metres from a reference point of the project, the longitude
  // scaled by the cosine of its mean latitude.
  Planar map_point(const OrientationValues& values) const {
    return ellipsoidal_ ? on_map(planar(values)) : planar(values);
  }

  // The set whose position the map and the GIS layer show: EO where values 1
  // and 2 are readable, else GIVEN; nullptr when neither has a position.
  const OrientationValues* map_set(std::size_t i) const;
  // map_point() of the map_set().
  std::optional<Planar> map_position(std::size_t i) const;
  // Where the photograph was flown: GIVEN where values 1 and 2 are
  // readable, else EO; nullptr when neither has a position.
  const OrientationValues* flown_set(std::size_t i) const;
  std::optional<Planar> flown_position(std::size_t i) const;

  // EO minus GIVEN, where the photograph has both sets; dX, dY, dXY and
  // dXYZ in the unit of lengths (metres for longitude and latitude).
  std::optional<Differences> differences(std::size_t i) const {
    std::optional<Differences> d =
        photo2eo::differences(photographs_[i], half_);
    if (d && ellipsoidal_) {
      in_metres(photographs_[i], *d);
    } else if (d && height_scale_ != 1) {
      take_lengths(*d, height_scale_);
    }
    return d;
  }
  // The differences of a photograph the statistics can use.
  std::optional<Differences> used_differences(std::size_t i) const {
    return used(i) ? differences(i) : std::nullopt;
  }

  // dE, dN and dZ of a photograph the statistics use: what the outlier test
  // needs, without the angles.
  std::optional<std::array<double, 3>> used_shifts(std::size_t i) const {
    return shifts_between(i, i);
  }
  // EO of `eo_of` minus GIVEN of `given_of`, measured as used_shifts()
  // does; nullopt unless both photographs are used.
  std::optional<std::array<double, 3>> shifts_between(
      std::size_t eo_of, std::size_t given_of) const {
    if (!used(eo_of) || !used(given_of)) {
      return std::nullopt;
    }
    const auto& eo = photographs_[eo_of].eo.value;
    const auto& given = photographs_[given_of].given.value;
    const Planar h = ellipsoidal_ ? metric_step(planar(given[0], given[1]),
                                                planar(eo[0], eo[1]))
                                  : planar(eo[0] - given[0], eo[1] - given[1]);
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

  // The outlier test's verdict on a photograph used: its horizontal and
  // height scores (the limit at 1) and the stage that gave them.
  OutlierStage stage(std::size_t i) const {
    return verdicts_.empty() ? OutlierStage::none
                             : static_cast<OutlierStage>(verdicts_[i] & 3U);
  }
  OutlierPattern pattern(std::size_t i) const {
    return verdicts_.empty() ? OutlierPattern::none
                             : static_cast<OutlierPattern>(verdicts_[i] >> 2U);
  }
  std::array<float, 2> scores(std::size_t i) const {
    return scores_.empty() ? std::array<float, 2>{} : scores_[i];
  }

  // For the analysis, which starts from a view without verdicts. The scores
  // are kept as floats, and a photograph is an outlier when either float is
  // beyond 1 (or not a number); a new verdict replaces the one before and
  // its pattern. Returns the scores as kept: what the histograms count.
  std::array<float, 2> judge(std::size_t i, OutlierStage stage,
                             double horizontal, double vertical);
  void name_pattern(std::size_t i, OutlierPattern pattern) {
    verdicts_[i] = static_cast<std::uint8_t>(
        (verdicts_[i] & 3U) | (static_cast<unsigned>(pattern) << 2U));
  }
  // Outside the test: an outlier whatever its scores.
  void set_outlier(std::size_t i) { flags_[i] |= k_outlier; }
  // Every photograph in no line, until set_line says otherwise.
  void clear_lines() { lines_.assign(photographs_.size(), 0); }
  void set_line(std::size_t i, std::uint32_t line) { lines_[i] = line; }

 private:
  // The local frame of longitude and latitude, in radians and metres.
  struct Frame {
    double radians;                // one unit of the positions' angles
    double half_circle;            // in that unit
    double a;                      // semi-major axis
    double e2;                     // first eccentricity squared
    double e0 = 0, n0 = 0;         // the map's reference point, in the unit
    double east0 = 0, north0 = 0;  // metres a unit there, east and north
    std::optional<MercatorProjection> mercator = {};
  };
  // Longitude and latitude of a position as planar() gives it.
  Planar angles(Planar at) const {
    return ellipsoidal_->mercator
               ? inverse_mercator(*ellipsoidal_->mercator, at)
               : at;
  }
  Planar metric_step(Planar from, Planar to) const;
  void take_map_reference();
  Planar on_map(Planar at) const;
  // dX, dY, dXY and dXYZ of `photograph` taken again in metres.
  void in_metres(const Photograph& photograph, Differences& d) const;

  static constexpr std::uint8_t k_used = 1;
  static constexpr std::uint8_t k_outlier = 2;

  const Photographs& photographs_;
  ViewSettings settings_;
  double half_;
  double height_scale_;
  std::optional<Frame> ellipsoidal_;
  std::vector<std::uint8_t> flags_;
  LargeVector<std::uint32_t> lines_;  // empty until lines are found
  // Empty until the outlier test judges: the stage in the low two bits,
  // the pattern above them.
  LargeVector<std::uint8_t> verdicts_;
  LargeVector<std::array<float, 2>> scores_;
};

// Without --crs or --unit, with a photograph used: every position of both sets
// within +-180 and +-90, and either all of them within less than 1 unit east
// and north or the median horizontal difference below a thousandth of the
// median height difference: degrees, most likely.
bool looks_like_degrees(const ProjectView& view);

}  // namespace photo2eo
