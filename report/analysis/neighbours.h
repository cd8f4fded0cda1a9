#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "report/model/planar.h"
#include "report/util/large_memory.h"

namespace photo2eo {

// For every `stride`-th point (the first, the 1 + stride-th, ...), in
// order, the distance to the nearest other point, infinity for a point
// alone.
std::vector<double> nearest_neighbour_distances(std::span<const Planar> points,
                                                std::size_t stride = 1);

// The median of the positive distances (NaN is none); 0 when there is none.
double median_positive(std::vector<double> distances);

inline constexpr std::uint32_t k_no_area = UINT32_MAX;

// Groups of points joined by chains of steps no longer than `gap`: the group
// of each point, numbered 0, 1, ... in the order of their first point.
// Points farther than 2^31 gaps from the others' corner get k_no_area.
LargeVector<std::uint32_t> link_groups(std::span<const Planar> points,
                                       double gap);

// The distance from any of the points to the nearest other one, asked for
// one point at a time. It keeps the tree of nearest_neighbour_distances,
// whose search stays inside neighbours.cc where the compiler sees all of it.
class NearestNeighbours {
 public:
  explicit NearestNeighbours(std::span<const Planar> points);
  ~NearestNeighbours();
  NearestNeighbours(const NearestNeighbours&) = delete;
  NearestNeighbours& operator=(const NearestNeighbours&) = delete;

  // From point `i`.
  double distance(std::size_t i) const;

 private:
  struct Tree;
  std::unique_ptr<Tree> tree_;
};

}  // namespace photo2eo
