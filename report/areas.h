#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace photo2eo {

// A position on the map: easting and northing.
struct MapPoint {
  double e;
  double n;
};

// For every `stride`-th point (the first, the 1 + stride-th, ...), the
// distance to the nearest other point, infinity for a point alone; NaN for
// the points between.
std::vector<double> nearest_neighbour_distances(
    const std::vector<MapPoint>& points, std::size_t stride = 1);

// The median of the positive distances (NaN is none); 0 when there is none.
double median_positive(std::vector<double> distances);

inline constexpr std::uint32_t k_no_area = UINT32_MAX;

// Groups of points joined by chains of steps no longer than `gap`: the group
// of each point, numbered 0, 1, ... in the order of their first point.
// Points farther than 2^31 gaps from the others' corner get k_no_area.
std::vector<std::uint32_t> link_groups(const std::vector<MapPoint>& points,
                                       double gap);

}  // namespace photo2eo
