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

// For each point, the distance to the nearest other point; infinity for a
// point alone.
std::vector<double> nearest_neighbour_distances(
    const std::vector<MapPoint>& points);

// The median of the positive distances; 0 when there is none.
double median_positive(std::vector<double> distances);

inline constexpr std::uint32_t k_no_area = UINT32_MAX;

// Groups of points joined by chains of steps no longer than `gap`: the group
// of each point, numbered 0, 1, ... in the order of their first point.
// Points farther than 2^40 gaps from the others' corner get k_no_area.
std::vector<std::uint32_t> link_groups(const std::vector<MapPoint>& points,
                                       double gap);

}  // namespace photo2eo
