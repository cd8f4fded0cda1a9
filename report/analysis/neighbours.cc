#include "report/analysis/neighbours.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <numeric>

#include "report/util/median.h"
#include "report/util/radix_sort.h"

namespace photo2eo {
namespace {

double squared_distance(const Planar& a, const Planar& b) {
  const double de = a.e - b.e;
  const double dn = a.n - b.n;
  return de * de + dn * dn;
}

// Sets that only grow together.
class UnionFind {
 public:
  // Points are numbered in 32 bits: four billion photographs would not fit
  // in memory.
  explicit UnionFind(std::size_t n) : parent_(n) {
    std::iota(parent_.begin(), parent_.end(), std::uint32_t{0});
  }
  std::uint32_t find(std::uint32_t i) {
    while (parent_[i] != i) {
      parent_[i] = parent_[parent_[i]];
      i = parent_[i];
    }
    return i;
  }
  void join(std::uint32_t a, std::uint32_t b) {
    a = find(a);
    b = find(b);
    if (a != b) {
      parent_[std::max(a, b)] = std::min(a, b);
    }
  }

 private:
  LargeVector<std::uint32_t> parent_;
};

// A tree of boxes over the points in the order of a curve that visits the
// plane square by square (the bits of the column and row interleaved): it is
// built by a radix sort and one pass, where splitting at medians takes a pass
// for every level. Each range of the order splits at its middle; each holds
// the box around its points, and a range of few points is searched through.
class NeighbourTree {
 public:
  explicit NeighbourTree(std::span<const Planar> points) {
    sort_along_curve(points);
    if (!items_.empty()) {
      // Leaves hold at least k_leaf / 2 points.
      boxes_.reserve(items_.size() / (k_leaf / 4) + 1);
      build(0, items_.size());
    }
  }

  // For every `stride`-th point, in order, the squared distance to the
  // nearest other point.
  std::vector<double> nearest(std::size_t stride) const {
    std::vector<double> distances((items_.size() + stride - 1) / stride);
    for (std::size_t k = 0; k < items_.size(); ++k) {
      if (items_[k].index % stride == 0) {
        distances[items_[k].index / stride] = nearest_to(k);
      }
    }
    return distances;
  }

  // Makes nearest_to_point usable: where each point went in the tree.
  void index_positions() {
    position_.resize(items_.size());
    for (std::size_t k = 0; k < items_.size(); ++k) {
      position_[items_[k].index] = static_cast<std::uint32_t>(k);
    }
  }

  // The squared distance from point `i` to the nearest other point.
  double nearest_to_point(std::size_t i) const {
    return nearest_to(position_[i]);
  }

 private:
  static constexpr std::size_t k_leaf = 32;
  static constexpr std::size_t k_seed = 4;

  struct Item {
    Planar p;
    std::uint32_t index;
  };
  struct Box {
    double min_e, max_e, min_n, max_n;
    std::uint32_t second;  // the box of the second half of the range
  };

  // The bits of `x` (16) moved to the even places.
  static std::uint32_t spread(std::uint32_t x) {
    x = (x | x << 8) & 0x00ff00ff;
    x = (x | x << 4) & 0x0f0f0f0f;
    x = (x | x << 2) & 0x33333333;
    return (x | x << 1) & 0x55555555;
  }

  // The range of one axis that the squares cover: that of the bulk of the
  // points, widened, so that a lone blunder far off does not squeeze the
  // others into a few squares. Points beyond it go to the edge squares.
  static std::pair<double, double> axis_range(std::span<const Planar> points,
                                              bool n) {
    constexpr std::size_t k_sample = 4096;
    std::vector<double> values;
    const std::size_t step = std::max<std::size_t>(1, points.size() / k_sample);
    for (std::size_t i = 0; i < points.size(); i += step) {
      values.push_back(n ? points[i].n : points[i].e);
    }
    const auto at = [&values](std::size_t k) {
      std::nth_element(values.begin(),
                       values.begin() + static_cast<std::ptrdiff_t>(k),
                       values.end());
      return values[k];
    };
    const double low = at(values.size() / 100);
    const double high = at(values.size() - 1 - values.size() / 100);
    return {low - (high - low), high + (high - low)};
  }

  // Items sorted by squares of 2^16 by 2^16 across the points; within a
  // square, beyond 65,536 points (a stable sort), the points keep their own
  // order, which mostly follows flight lines. Point numbers are 32-bit, as
  // in UnionFind.
  void sort_along_curve(std::span<const Planar> points) {
    if (points.empty()) {
      return;
    }
    const auto [min_e, max_e] = axis_range(points, false);
    const auto [min_n, max_n] = axis_range(points, true);
    // One scale for both axes, so that the squares are squares. Where the
    // points stand is all the order needs: any order gives exact distances.
    constexpr double k_last = 65535;
    const double extent = std::max(max_e - min_e, max_n - min_n);
    const double scale = extent > 0 ? k_last / extent : 0;
    const auto square = [&](double x, double min) -> std::uint32_t {
      const double c = (x - min) * scale;
      return c >= k_last ? 0xffff
             : c > 0     ? static_cast<std::uint32_t>(c)
                         : 0;  // NaN too
    };
    // The square's place along the curve above, the point's number below:
    // 8 bytes a point while they are sorted.
    LargeVector<std::uint64_t> keyed(points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
      const std::uint64_t curve = spread(square(points[i].e, min_e)) |
                                  spread(square(points[i].n, min_n)) << 1;
      keyed[i] = curve << 32 | i;
    }
    radix_sort(keyed, [](std::uint64_t k) { return k >> 32; });
    items_.resize(points.size());
    for (std::size_t k = 0; k < keyed.size(); ++k) {
      const auto i = static_cast<std::uint32_t>(keyed[k]);
      items_[k] = {points[i], i};
    }
  }

  // From an empty box, so that a NaN coordinate, which makes no distance,
  // is passed over rather than taken for a bound.
  static Box leaf_box(std::span<const Item> items) {
    constexpr double k_inf = std::numeric_limits<double>::infinity();
    Box box{k_inf, -k_inf, k_inf, -k_inf, 0};
    for (const Item& item : items) {
      box.min_e = std::min(box.min_e, item.p.e);
      box.max_e = std::max(box.max_e, item.p.e);
      box.min_n = std::min(box.min_n, item.p.n);
      box.max_n = std::max(box.max_n, item.p.n);
    }
    return box;
  }

  // Adds the box of items [lo, hi) and those of its halves; returns its
  // number.
  std::uint32_t build(std::size_t lo, std::size_t hi) {
    const auto number = static_cast<std::uint32_t>(boxes_.size());
    boxes_.emplace_back();
    Box box{};
    if (hi - lo <= k_leaf) {
      box = leaf_box({items_.data() + lo, hi - lo});
    } else {
      const std::size_t mid = lo + (hi - lo) / 2;
      build(lo, mid);
      box.second = build(mid, hi);
      const Box& a = boxes_[number + 1];
      const Box& b = boxes_[box.second];
      box.min_e = std::min(a.min_e, b.min_e);
      box.max_e = std::max(a.max_e, b.max_e);
      box.min_n = std::min(a.min_n, b.min_n);
      box.max_n = std::max(a.max_n, b.max_n);
    }
    boxes_[number] = box;
    return number;
  }

  // No point of `box` is nearer to `q` than this: rounding keeps each
  // difference, and so the sum, at most the one to any point inside.
  static double lower_bound(const Box& box, const Planar& q) {
    const double de = q.e < box.min_e   ? box.min_e - q.e
                      : q.e > box.max_e ? q.e - box.max_e
                                        : 0.0;
    const double dn = q.n < box.min_n   ? box.min_n - q.n
                      : q.n > box.max_n ? q.n - box.max_n
                                        : 0.0;
    return de * de + dn * dn;
  }

  // The squared distance from items_[k] to the nearest other point.
  double nearest_to(std::size_t k) const {
    const Item& item = items_[k];
    // Its neighbours along the curve are mostly near: a bound to start from
    // leaves most boxes out.
    double best = std::numeric_limits<double>::infinity();
    look_through(k >= k_seed ? k - k_seed : 0,
                 std::min(items_.size(), k + k_seed + 1), item, best);
    search(0, 0, items_.size(), item, best);
    return best;
  }

  // Items [lo, hi) against `q`, itself left out.
  void look_through(std::size_t lo, std::size_t hi, const Item& q,
                    double& best) const {
    for (std::size_t k = lo; k < hi; ++k) {
      if (items_[k].index != q.index) {
        best = std::min(best, squared_distance(items_[k].p, q.p));
      }
    }
  }

  void search(std::uint32_t number, std::size_t lo, std::size_t hi,
              const Item& q, double& best) const {
    if (hi - lo <= k_leaf) {
      look_through(lo, hi, q, best);
      return;
    }
    const std::size_t mid = lo + (hi - lo) / 2;
    const std::uint32_t first = number + 1;
    const std::uint32_t second = boxes_[number].second;
    const double to_first = lower_bound(boxes_[first], q.p);
    const double to_second = lower_bound(boxes_[second], q.p);
    // The nearer half first: the other is then mostly left out.
    if (to_first <= to_second) {
      if (to_first < best) {
        search(first, lo, mid, q, best);
      }
      if (to_second < best) {
        search(second, mid, hi, q, best);
      }
    } else {
      if (to_second < best) {
        search(second, mid, hi, q, best);
      }
      if (to_first < best) {
        search(first, lo, mid, q, best);
      }
    }
  }

  LargeVector<Item> items_;
  std::vector<Box> boxes_;
  LargeVector<std::uint32_t> position_;  // of each point in items_
};

}  // namespace

// The tree, and where each point went in it.
struct NearestNeighbours::Tree {
  explicit Tree(std::span<const Planar> points) : tree(points) {
    tree.index_positions();
  }
  NeighbourTree tree;
};

NearestNeighbours::NearestNeighbours(std::span<const Planar> points)
    : tree_(std::make_unique<Tree>(points)) {}

NearestNeighbours::~NearestNeighbours() = default;

double NearestNeighbours::distance(std::size_t i) const {
  return std::sqrt(tree_->tree.nearest_to_point(i));
}

std::vector<double> nearest_neighbour_distances(std::span<const Planar> points,
                                                std::size_t stride) {
  // The tree keeps squared distances; these are lengths.
  std::vector<double> distances = NeighbourTree(points).nearest(stride);
  for (double& d : distances) {
    d = std::sqrt(d);
  }
  return distances;
}

double median_positive(std::vector<double> distances) {
  std::erase_if(distances, [](double d) { return !(d > 0); });
  if (distances.empty()) {
    return 0;
  }
  return lower_median(distances);
}

LargeVector<std::uint32_t> link_groups(std::span<const Planar> points,
                                       double gap) {
  LargeVector<std::uint32_t> groups(points.size(), k_no_area);
  if (points.empty() || !(gap > 0) || !std::isfinite(gap)) {
    return groups;
  }
  // Squares whose diagonal is the gap: two points in one square are joined.
  // A point within the gap of another lies at most two squares away.
  const double side = gap / std::sqrt(2.0);
  double min_e = points[0].e;
  double min_n = points[0].n;
  for (const Planar& p : points) {
    min_e = std::min(min_e, p.e);
    min_n = std::min(min_n, p.n);
  }
  // A square is one 64-bit key: its column, then its row moved up by two so
  // that the rows of the squares around it are never negative.
  constexpr double k_max_square = 2147483647.0 - 4;  // 2^31 - 5
  struct Square {
    std::uint64_t key;
    std::uint32_t point;
  };
  const auto square_key = [](std::uint64_t column, std::uint64_t row) {
    return column << 32 | (row + 2);
  };
  LargeVector<Square> squares;
  squares.reserve(points.size());
  for (std::size_t i = 0; i < points.size(); ++i) {
    const double column = std::floor((points[i].e - min_e) / side);
    const double row = std::floor((points[i].n - min_n) / side);
    if (column <= k_max_square && row <= k_max_square) {
      squares.push_back({square_key(static_cast<std::uint64_t>(column),
                                    static_cast<std::uint64_t>(row)),
                         static_cast<std::uint32_t>(i)});
    }
  }
  const auto by_key = [](const Square& a, const Square& b) {
    return a.key < b.key;
  };
  radix_sort(squares, [](const Square& s) { return s.key; });
  UnionFind sets(points.size());
  // The runs of points in one square: [begin, end) of `squares`.
  LargeVector<std::pair<std::size_t, std::size_t>> runs;
  runs.reserve(squares.size());
  for (std::size_t k = 0; k < squares.size();) {
    std::size_t end = k + 1;
    while (end < squares.size() && squares[end].key == squares[k].key) {
      sets.join(squares[k].point, squares[end].point);
      ++end;
    }
    runs.emplace_back(k, end);
    k = end;
  }
  const double gap_squared = gap * gap;
  // Each pair of squares once.
  // The steps to a square, in the key's column and row.
  static constexpr std::array<std::array<std::int64_t, 2>, 12> k_offsets{{
      {0, 1},
      {1, 0},
      {1, 1},
      {1, -1},
      {0, 2},
      {2, 0},
      {1, 2},
      {1, -2},
      {2, 1},
      {2, -1},
      {2, 2},
      {2, -2},
  }};
  // The adjacent squares first: once they are joined, the farther ones
  // mostly are already.
  for (const std::size_t first : {std::size_t{0}, std::size_t{4}}) {
    const std::size_t last = first == 0 ? 4 : k_offsets.size();
    for (const auto& [begin, end] : runs) {
      const Square& here = squares[begin];
      for (std::size_t o = first; o < last; ++o) {
        const Square probe{
            here.key + (static_cast<std::uint64_t>(k_offsets[o][0]) << 32) +
                static_cast<std::uint64_t>(k_offsets[o][1]),
            0};
        const auto found =
            std::lower_bound(squares.begin(), squares.end(), probe, by_key);
        if (found == squares.end() || found->key != probe.key ||
            sets.find(found->point) == sets.find(here.point)) {
          continue;
        }
        bool near = false;
        for (auto other = found;
             !near && other != squares.end() && other->key == probe.key;
             ++other) {
          for (std::size_t k = begin; k < end; ++k) {
            if (squared_distance(points[squares[k].point],
                                 points[other->point]) <= gap_squared) {
              near = true;
              break;
            }
          }
        }
        if (near) {
          sets.join(here.point, found->point);
        }
      }
    }
  }
  // The points in a square are marked in `groups` until they are numbered;
  // the squares go first, to make room.
  for (const Square& s : squares) {
    groups[s.point] = 0;
  }
  LargeVector<Square>().swap(squares);
  LargeVector<std::pair<std::size_t, std::size_t>>().swap(runs);
  // Numbered in the order of their first point.
  LargeVector<std::uint32_t> number(points.size(), k_no_area);
  std::uint32_t next = 0;
  for (std::size_t i = 0; i < points.size(); ++i) {
    if (groups[i] == k_no_area) {
      continue;
    }
    const std::uint32_t root = sets.find(static_cast<std::uint32_t>(i));
    if (number[root] == k_no_area) {
      number[root] = next++;
    }
    groups[i] = number[root];
  }
  return groups;
}

}  // namespace photo2eo
