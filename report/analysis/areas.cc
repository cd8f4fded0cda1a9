#include "report/analysis/areas.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace photo2eo {
namespace {

// The gap is measured at this many photographs at most, evenly spread.
constexpr std::size_t k_spacing_sample = 1024;

bool near(const Planar& p) {
  return std::abs(p.e) <= k_far && std::abs(p.n) <= k_far;
}

}  // namespace

ProjectAreas find_areas(const ProjectView& view) {
  ProjectAreas result;
  result.area_of.assign(view.size(), 0);
  const auto position = [&view](std::size_t i) { return view.map_position(i); };
  LargeVector<Planar> points;
  points.reserve(view.size());
  for (std::size_t i = 0; i < view.size(); ++i) {
    if (const auto p = position(i)) {
      ++result.positions;
      if (near(*p)) {
        points.push_back(*p);
      }
    }
  }
  // The gap is a median: measured at an even sample of the points. The
  // tree is gone before the groups are linked, which need as much memory.
  result.gap =
      k_gap_factor * median_positive(nearest_neighbour_distances(
                         points, std::max<std::size_t>(
                                     1, (points.size() + k_spacing_sample - 1) /
                                            k_spacing_sample)));
  if (!std::isfinite(result.gap)) {
    result.gap = 0;  // a lone photograph: no step to measure
  }
  const LargeVector<std::uint32_t> groups = link_groups(points, result.gap);
  // A group is an area when it holds 3 points not all at one point.
  struct Group {
    std::size_t count = 0;
    Planar first{};
    bool spread = false;
  };
  std::vector<Group> seen;
  for (std::size_t k = 0; k < points.size(); ++k) {
    if (groups[k] == k_no_area) {
      continue;
    }
    if (groups[k] >= seen.size()) {
      seen.resize(groups[k] + 1);
    }
    Group& g = seen[groups[k]];
    if (g.count++ == 0) {
      g.first = points[k];
    } else if (points[k].e != g.first.e || points[k].n != g.first.n) {
      g.spread = true;
    }
  }
  std::vector<std::uint32_t> area_of_group(seen.size(), 0);
  std::uint32_t areas = 0;
  for (std::size_t g = 0; g < seen.size(); ++g) {
    if (seen[g].count >= 3 && seen[g].spread) {
      area_of_group[g] = ++areas;
    }
  }
  result.areas.resize(areas);
  constexpr double k_infinity = std::numeric_limits<double>::infinity();
  struct Extent {
    double min_e = k_infinity, max_e = -k_infinity;
    double min_n = k_infinity, max_n = -k_infinity;
    void add(const Planar& p) {
      min_e = std::min(min_e, p.e);
      max_e = std::max(max_e, p.e);
      min_n = std::min(min_n, p.n);
      max_n = std::max(max_n, p.n);
    }
  };
  std::vector<Extent> all(areas);
  std::vector<Extent> kept(areas);
  std::vector<double> dxy_squares(areas, 0);
  std::vector<double> dz_squares(areas, 0);
  for (std::size_t i = 0, k = 0; i < view.size(); ++i) {
    const auto p = position(i);
    if (!p || !near(*p)) {
      continue;
    }
    const std::uint32_t a =
        groups[k] == k_no_area ? 0 : area_of_group[groups[k]];
    ++k;
    if (a == 0) {
      ++result.in_none;
      continue;
    }
    result.area_of[i] = a;
    Area& area = result.areas[a - 1];
    ++area.photographs;
    all[a - 1].add(*p);
    if (view.outlier(i)) {
      ++area.outliers;
      continue;
    }
    kept[a - 1].add(*p);
    if (const auto d = view.used_differences(i)) {
      ++area.used;
      dxy_squares[a - 1] += (*d)[d_xy] * (*d)[d_xy];
      dz_squares[a - 1] += (*d)[d_z] * (*d)[d_z];
    }
  }
  result.in_none += result.positions - points.size();
  // The spacing of each area at an even sample of its points: its first
  // and every step-th after it, the step found once for the area.
  std::vector<std::size_t> taken(areas, 0);
  std::vector<std::size_t> step(areas);
  for (std::uint32_t a = 0; a < areas; ++a) {
    step[a] = std::max<std::size_t>(
        1, (result.areas[a].photographs + k_area_spacing_sample - 1) /
               k_area_spacing_sample);
  }
  std::vector<std::vector<double>> spacing(areas);
  const NearestNeighbours nearest(points);
  for (std::size_t k = 0; k < points.size(); ++k) {
    const std::uint32_t a =
        groups[k] == k_no_area ? 0 : area_of_group[groups[k]];
    if (a == 0) {
      continue;
    }
    if (taken[a - 1]++ % step[a - 1] == 0) {
      spacing[a - 1].push_back(nearest.distance(k));
    }
  }
  for (std::uint32_t a = 0; a < areas; ++a) {
    Area& area = result.areas[a];
    const Extent& e = kept[a].min_e <= kept[a].max_e ? kept[a] : all[a];
    area.min_e = e.min_e;
    area.max_e = e.max_e;
    area.min_n = e.min_n;
    area.max_n = e.max_n;
    if (area.used > 0) {
      area.rms_dxy = std::sqrt(dxy_squares[a] / static_cast<double>(area.used));
      area.rms_dz = std::sqrt(dz_squares[a] / static_cast<double>(area.used));
    }
    area.spacing = median_positive(std::move(spacing[a]));
  }
  return result;
}

}  // namespace photo2eo