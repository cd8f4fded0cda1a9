#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "report/util/large_memory.h"

namespace photo2eo {

// A position on the map: easting and northing.
struct MapPoint {
  double e;
  double n;
};

// For every `stride`-th point (the first, the 1 + stride-th, ...), in
// order, the distance to the nearest other point, infinity for a point
// alone.
std::vector<double> nearest_neighbour_distances(
    std::span<const MapPoint> points, std::size_t stride = 1);

// The median of the positive distances (NaN is none); 0 when there is none.
double median_positive(std::vector<double> distances);

inline constexpr std::uint32_t k_no_area = UINT32_MAX;

// Groups of points joined by chains of steps no longer than `gap`: the group
// of each point, numbered 0, 1, ... in the order of their first point.
// Points farther than 2^31 gaps from the others' corner get k_no_area.
LargeVector<std::uint32_t> link_groups(std::span<const MapPoint> points,
                                       double gap);

// A tree of boxes over the points in the order of a curve that visits the
// plane square by square (the bits of the column and row interleaved): it is
// built by a radix sort and one pass, where splitting at medians takes a pass
// for every level. Each range of the order splits at its middle; each holds
// the box around its points, and a range of few points is searched through.
class NeighbourTree {
 public:
  explicit NeighbourTree(std::span<const MapPoint> points);

  // For every `stride`-th point, in order, the squared distance to the
  // nearest other point.
  std::vector<double> nearest(std::size_t stride) const;

  // Makes nearest_to_point usable: where each point went in the tree.
  void index_positions();

  // The squared distance from point `i` to the nearest other point.
  double nearest_to_point(std::size_t i) const;

 private:
  static constexpr std::size_t k_leaf = 32;
  static constexpr std::size_t k_seed = 4;

  struct Item {
    MapPoint p;
    std::uint32_t index;
  };
  struct Box {
    double min_e, max_e, min_n, max_n;
    std::uint32_t second;  // the box of the second half of the range
  };

  static std::uint32_t spread(std::uint32_t x);
  static std::pair<double, double> axis_range(std::span<const MapPoint> points,
                                              bool n);
  void sort_along_curve(std::span<const MapPoint> points);
  static Box leaf_box(std::span<const Item> items);
  std::uint32_t build(std::size_t lo, std::size_t hi);
  static double lower_bound(const Box& box, const MapPoint& q);
  double nearest_to(std::size_t k) const;
  void look_through(std::size_t lo, std::size_t hi, const Item& q,
                    double& best) const;
  void search(std::uint32_t number, std::size_t lo, std::size_t hi,
              const Item& q, double& best) const;

  LargeVector<Item> items_;
  std::vector<Box> boxes_;
  LargeVector<std::uint32_t> position_;  // of each point in items_
};

}  // namespace photo2eo
