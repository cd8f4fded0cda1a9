#include "report/model/project_view.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <span>

#include "common/degrees.h"
#include "report/util/median.h"

namespace photo2eo {
namespace {

// The first of the sets (nullptr where missing) whose values 1 and 2 are
// readable.
const OrientationValues* first_placed(const OrientationValues* first,
                                      const OrientationValues* second) {
  for (const OrientationValues* set : {first, second}) {
    if (set != nullptr && std::isfinite(set->value[0]) &&
        std::isfinite(set->value[1])) {
      return set;
    }
  }
  return nullptr;
}

// The radii of curvature at latitude `phi` (radians): in the meridian, M,
// and in the prime vertical, N.
struct Radii {
  double m;
  double n;
};
Radii radii(double a, double e2, double phi) {
  const double s = std::sin(phi);
  const double w = 1 - e2 * s * s;
  const double n = a / std::sqrt(w);
  return {n * (1 - e2) / w, n};
}

}  // namespace

std::string unit_symbol(std::string_view name) {
  return name == "metre"            ? std::string("m")
         : name == "foot"           ? std::string("ft")
         : name == "US survey foot" ? std::string("ftUS")
                                    : std::string(name);
}

namespace {

// As the summary's lines name a unit: the metre as m, any other whole.
std::string line_name(std::string_view name) {
  return name == "metre" ? std::string("m") : std::string(name);
}

}  // namespace

void take_length_unit(std::string_view name, double metres,
                      ViewSettings& settings) {
  settings.length_unit = unit_symbol(name);
  settings.length_unit_name = line_name(name);
  settings.length_metres = metres;
}

void take_height_unit(std::string_view name, double metres,
                      ViewSettings& settings) {
  settings.height_unit = unit_symbol(name);
  settings.height_unit_name = line_name(name);
  settings.height_metres = metres;
}

void take_coordinate_system(const CoordinateSystem& system,
                            ViewSettings& settings) {
  settings.crs = true;
  const bool geographic = system.horizontal_kind == CrsKind::geographic_2d ||
                          system.horizontal_kind == CrsKind::geographic_3d;
  if (system.mercator && system.unit && system.ellipsoid) {
    const CrsEllipsoid& ellipsoid = *system.ellipsoid;
    const double f =
        ellipsoid.inverse_flattening > 0 ? 1 / ellipsoid.inverse_flattening : 0;
    const crs_table::MercatorRow& m = *system.mercator;
    settings.ellipsoidal =
        Ellipsoidal{1, ellipsoid.semi_major_axis, f,
                    MercatorProjection{m.spherical, m.central_meridian, m.scale,
                                       m.false_easting, m.false_northing,
                                       system.unit->factor,
                                       ellipsoid.semi_major_axis, f * (2 - f)}};
    settings.position_unit = line_name(system.unit->name);
    take_length_unit("metre", 1, settings);
  } else if (geographic && system.unit) {
    // A system without an ellipsoid would have none: the mean Earth.
    const CrsEllipsoid ellipsoid =
        system.ellipsoid.value_or(CrsEllipsoid{6371008.8, 0});
    settings.ellipsoidal = Ellipsoidal{
        system.unit->factor, ellipsoid.semi_major_axis,
        ellipsoid.inverse_flattening > 0 ? 1 / ellipsoid.inverse_flattening
                                         : 0};
    settings.position_unit = std::string(system.unit->name);
    take_length_unit("metre", 1, settings);
  } else if (system.unit) {
    take_length_unit(system.unit->name, system.unit->factor, settings);
  }
  if (system.vertical_unit) {
    take_height_unit(system.vertical_unit->name, system.vertical_unit->factor,
                     settings);
  } else if (system.mercator && system.unit) {
    // Heights as given: in the grid's unit, not the ground lengths' metres.
    take_height_unit(system.unit->name, system.unit->factor, settings);
  } else {
    settings.height_unit = settings.length_unit;
    settings.height_unit_name = settings.length_unit_name;
    settings.height_metres = settings.length_metres;
  }
  settings.height_system = system.height_system;
  // Mercator lengths are measured on the ellipsoid; any other projection's
  // are grid lengths.
  if (!system.mercator && system.grid_scale &&
      ((*system.grid_scale)[0] < 0.999 || (*system.grid_scale)[1] > 1.001)) {
    settings.grid_scale = system.grid_scale;
  }
}

ProjectView::ProjectView(const Photographs& photographs,
                         const ViewSettings& settings)
    : photographs_(photographs),
      settings_(settings),
      half_(half_circle(settings.angle_unit)),
      height_scale_(settings.height_scale()),
      flags_(photographs.size(), 0) {
  if (const auto& e = settings.ellipsoidal) {
    const double f = e->flattening;
    Frame frame{e->radians, std::numbers::pi / e->radians, e->semi_major_axis,
                f * (2 - f)};
    frame.mercator = e->mercator;
    ellipsoidal_ = frame;
    take_map_reference();
  }
  for (std::size_t i = 0; i < photographs.size(); ++i) {
    // In metres, differences of finite angles may still overflow.
    if (complete(photographs[i]) && ((!ellipsoidal_ && height_scale_ == 1) ||
                                     overflowing(*differences(i)) == 0)) {
      flags_[i] = k_used;
    }
  }
}

void ProjectView::take_map_reference() {
  // The first position's longitude, the mean latitude: a project across
  // the antimeridian stays whole.
  Frame& frame = *ellipsoidal_;
  double sum = 0;
  double count = 0;
  bool first = true;
  for (std::size_t i = 0; i < photographs_.size(); ++i) {
    const OrientationValues* set = map_set(i);
    if (set == nullptr) {
      continue;
    }
    const Planar at = angles(planar(*set));
    if (!(std::abs(at.n * frame.radians) <= std::numbers::pi / 2)) {
      continue;  // no latitude
    }
    if (first) {
      frame.e0 = at.e;
      first = false;
    }
    sum += at.n;
    ++count;
  }
  frame.n0 = count > 0 ? sum / count : 0;
  const double phi = frame.n0 * frame.radians;
  const Radii r = radii(frame.a, frame.e2, phi);
  frame.east0 = frame.radians * r.n * std::cos(phi);
  frame.north0 = frame.radians * r.m;
}

Planar ProjectView::metric_step(Planar from, Planar to) const {
  const Frame& frame = *ellipsoidal_;
  if (frame.mercator) {
    from = angles(from);
    to = angles(to);
  }
  const double phi = (from.n / 2 + to.n / 2) * frame.radians;
  const Radii r = radii(frame.a, frame.e2, phi);
  const double d_lon = wrap_angle(to.e - from.e, frame.half_circle);
  return {d_lon * frame.radians * r.n * std::cos(phi),
          (to.n - from.n) * frame.radians * r.m};
}

Planar ProjectView::on_map(Planar at) const {
  const Frame& frame = *ellipsoidal_;
  at = angles(at);
  return {wrap_angle(at.e - frame.e0, frame.half_circle) * frame.east0,
          (at.n - frame.n0) * frame.north0};
}

void ProjectView::in_metres(const Photograph& photograph,
                            Differences& d) const {
  const Planar h = metric_step(planar(photograph.given), planar(photograph.eo));
  const Planar first_second = planar(h.e, h.n);  // back to input order
  d[d_x] = first_second.e;
  d[d_y] = first_second.n;
  take_lengths(d, height_scale_);
}

const OrientationValues* ProjectView::map_set(std::size_t i) const {
  const Photograph& p = photographs_[i];
  return first_placed(p.has_eo() ? &p.eo : nullptr,
                      p.has_given() ? &p.given : nullptr);
}

const OrientationValues* ProjectView::flown_set(std::size_t i) const {
  const Photograph& p = photographs_[i];
  return first_placed(p.has_given() ? &p.given : nullptr,
                      p.has_eo() ? &p.eo : nullptr);
}

std::optional<Planar> ProjectView::map_position(std::size_t i) const {
  const OrientationValues* set = map_set(i);
  if (set == nullptr) {
    return std::nullopt;
  }
  // Angles far beyond the circle may be no place in metres.
  const Planar at = map_point(*set);
  return std::isfinite(at.e) && std::isfinite(at.n) ? std::optional(at)
                                                    : std::nullopt;
}

std::optional<Planar> ProjectView::flown_position(std::size_t i) const {
  const OrientationValues* set = flown_set(i);
  return set != nullptr ? std::optional(planar(*set)) : std::nullopt;
}

std::array<float, 2> ProjectView::judge(std::size_t i, OutlierStage stage,
                                        double horizontal, double vertical) {
  if (verdicts_.empty()) {
    verdicts_.assign(size(), 0);
    scores_.assign(size(), {});
  }
  verdicts_[i] = static_cast<std::uint8_t>(stage);
  // A double beyond a float's range has no float: infinity stands for it.
  const auto narrow = [](double v) {
    return v > std::numeric_limits<float>::max()
               ? std::numeric_limits<float>::infinity()
               : static_cast<float>(v);
  };
  const std::array<float, 2> kept = {narrow(horizontal), narrow(vertical)};
  scores_[i] = kept;
  // A score that is not a number fails too.
  if (kept[0] <= 1 && kept[1] <= 1) {
    flags_[i] &= static_cast<std::uint8_t>(~k_outlier);
  } else {
    flags_[i] |= k_outlier;
  }
  return kept;
}

bool looks_like_degrees(const ProjectView& view) {
  // --unit says what the lengths are, as --crs does.
  if (view.settings().crs || view.settings().length_metres > 0) {
    return false;
  }
  DegreeTest test;
  for (std::size_t i = 0; i < view.size() && test.possible(); ++i) {
    const Photograph& p = view[i];
    for (const auto* set :
         {p.has_given() ? &p.given : nullptr, p.has_eo() ? &p.eo : nullptr}) {
      if (set == nullptr) {
        continue;
      }
      const Planar at = view.planar(*set);
      if (std::isfinite(at.e) && std::isfinite(at.n)) {
        test.add({at.e, at.n});
      }
    }
  }
  if (!test.possible()) {
    return false;
  }
  std::vector<double> xy;
  std::vector<double> z;
  xy.reserve(view.size());
  z.reserve(view.size());
  for (std::size_t i = 0; i < view.size(); ++i) {
    if (const auto d = view.used_shifts(i)) {
      xy.push_back(std::hypot((*d)[0], (*d)[1]));
      z.push_back(std::abs((*d)[2]));
    }
  }
  if (xy.empty()) {
    return test.verdict(0, 0, false);
  }
  return test.verdict(lower_median(xy), lower_median(z), true);
}

}  // namespace photo2eo
