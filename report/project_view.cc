#include "report/project_view.h"

#include <cmath>

namespace photo2eo {
namespace {

bool placed(const OrientationValues& v) {
  return std::isfinite(v.value[0]) && std::isfinite(v.value[1]);
}

}  // namespace

ProjectView::ProjectView(const Photographs& photographs,
                         const ViewSettings& settings)
    : photographs_(photographs),
      settings_(settings),
      half_(half_circle(settings.angle_unit)),
      flags_(photographs.size(), 0) {
  for (std::size_t i = 0; i < photographs.size(); ++i) {
    if (complete_differences(photographs[i], half_)) {
      flags_[i] = k_used;
    }
  }
}

const OrientationValues* ProjectView::map_set(std::size_t i) const {
  const Photograph& p = photographs_[i];
  if (p.has_eo() && placed(p.eo)) {
    return &p.eo;
  }
  if (p.has_given() && placed(p.given)) {
    return &p.given;
  }
  return nullptr;
}

const OrientationValues* ProjectView::flown_set(std::size_t i) const {
  const Photograph& p = photographs_[i];
  if (p.has_given() && placed(p.given)) {
    return &p.given;
  }
  if (p.has_eo() && placed(p.eo)) {
    return &p.eo;
  }
  return nullptr;
}

std::optional<Planar> ProjectView::map_position(std::size_t i) const {
  const OrientationValues* set = map_set(i);
  return set != nullptr ? std::optional(planar(*set)) : std::nullopt;
}

std::optional<Planar> ProjectView::flown_position(std::size_t i) const {
  const OrientationValues* set = flown_set(i);
  return set != nullptr ? std::optional(planar(*set)) : std::nullopt;
}

}  // namespace photo2eo
