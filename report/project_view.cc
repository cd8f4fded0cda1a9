#include "report/project_view.h"

#include <cmath>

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

}  // namespace

ProjectView::ProjectView(const Photographs& photographs,
                         const ViewSettings& settings)
    : photographs_(photographs),
      settings_(settings),
      half_(half_circle(settings.angle_unit)),
      flags_(photographs.size(), 0) {
  for (std::size_t i = 0; i < photographs.size(); ++i) {
    if (complete(photographs[i])) {
      flags_[i] = k_used;
    }
  }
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
  return set != nullptr ? std::optional(planar(*set)) : std::nullopt;
}

std::optional<Planar> ProjectView::flown_position(std::size_t i) const {
  const OrientationValues* set = flown_set(i);
  return set != nullptr ? std::optional(planar(*set)) : std::nullopt;
}

}  // namespace photo2eo
