#include "report/analysis/neighbours.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace photo2eo {
namespace {

// The distance from point `i` to its nearest other point, by brute force:
// the very double the search must give.
double brute_force_nearest(const std::vector<Planar>& points, std::size_t i) {
  double best = HUGE_VAL;
  for (std::size_t j = 0; j < points.size(); ++j) {
    const double de = points[j].e - points[i].e;
    const double dn = points[j].n - points[i].n;
    if (j != i && de * de + dn * dn < best) {
      best = de * de + dn * dn;
    }
  }
  return std::sqrt(best);
}

// The neighbour tree and the grid against brute force on clustered points.
TEST(NeighboursTest, NeighboursAndAreasAgreeWithBruteForce) {
  std::mt19937 random(5);
  std::uniform_real_distribution<double> spot(0, 100);
  std::vector<Planar> points;
  for (int cluster = 0; cluster < 6; ++cluster) {
    const double e = spot(random) * 50;
    const double n = spot(random) * 50;
    for (int k = 0; k < 80; ++k) {
      points.push_back({e + spot(random), n + spot(random) / 4});
    }
    points.push_back(points.back());  // a repeated position
  }
  const std::vector<double> nearest = nearest_neighbour_distances(points);
  for (std::size_t i = 0; i < points.size(); ++i) {
    double best = HUGE_VAL;
    for (std::size_t j = 0; j < points.size(); ++j) {
      if (j != i) {
        best = std::min(best, std::hypot(points[i].e - points[j].e,
                                         points[i].n - points[j].n));
      }
    }
    ASSERT_DOUBLE_EQ(best, nearest[i]) << i;
  }
  for (const double gap : {3.0, 12.0, 40.0, 400.0}) {
    SCOPED_TRACE(gap);
    const auto groups = link_groups(points, gap);
    // Two points share a group exactly when a chain of short steps joins
    // them: grow each group from its first point.
    std::vector<int> reached(points.size(), -1);
    int next = 0;
    for (std::size_t start = 0; start < points.size(); ++start) {
      if (reached[start] >= 0) {
        continue;
      }
      std::vector<std::size_t> todo{start};
      reached[start] = next;
      while (!todo.empty()) {
        const std::size_t i = todo.back();
        todo.pop_back();
        for (std::size_t j = 0; j < points.size(); ++j) {
          if (reached[j] < 0 && std::hypot(points[i].e - points[j].e,
                                           points[i].n - points[j].n) <= gap) {
            reached[j] = next;
            todo.push_back(j);
          }
        }
      }
      ++next;
    }
    for (std::size_t i = 0; i < points.size(); ++i) {
      ASSERT_EQ(static_cast<std::uint32_t>(reached[i]), groups[i]) << i;
    }
  }
}

// Enough points for the radix sort, in shapes that strain a tree of boxes:
// flight lines in file order, a lone far blunder that squeezes the rest into
// few squares, points in random order, repeats and a straight row. The
// distance must be the very double brute force gives.
TEST(NeighboursTest, NeighboursOfManyPointsAreExact) {
  std::mt19937 random(11);
  std::uniform_real_distribution<double> unit(0, 1);
  std::vector<Planar> points;
  for (int line = 0; line < 120; ++line) {
    for (int k = 0; k < 500; ++k) {
      points.push_back({500000 + 31.7 * k + unit(random),
                        5700000 + 97.3 * line + unit(random)});
    }
  }
  points.push_back({7.0e9, -3.0e9});  // a position with its point lost
  for (int k = 0; k < 6000; ++k) {
    points.push_back({480000 + 3000 * unit(random), 5690000 + unit(random)});
  }
  for (int k = 0; k < 300; ++k) {
    points.push_back(points[static_cast<std::size_t>(k) * 211]);
  }
  constexpr std::size_t k_stride = 97;
  const std::vector<double> nearest =
      nearest_neighbour_distances(points, k_stride);
  ASSERT_EQ((points.size() + k_stride - 1) / k_stride, nearest.size());
  for (std::size_t i = 0; i < points.size(); i += k_stride) {
    double best = HUGE_VAL;
    for (std::size_t j = 0; j < points.size(); ++j) {
      if (j != i) {
        const double de = points[j].e - points[i].e;
        const double dn = points[j].n - points[i].n;
        best = std::min(best, de * de + dn * dn);
      }
    }
    ASSERT_EQ(std::sqrt(best), nearest[i / k_stride]) << i;
  }
}

// A coordinate that is NaN makes no distance, wherever the point falls in
// the tree: the others' distances are still the nearest of the rest.
TEST(NeighboursTest, NeighboursIgnorePointsWithoutACoordinate) {
  std::mt19937 random(3);
  std::uniform_real_distribution<double> spot(0, 1000);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (int round = 0; round < 20; ++round) {
    std::vector<Planar> points;
    for (int k = 0; k < 300; ++k) {
      points.push_back({spot(random), spot(random)});
      if (k % 7 == 3) {
        (round % 2 == 0 ? points.back().e : points.back().n) = nan;
      }
    }
    const std::vector<double> nearest = nearest_neighbour_distances(points);
    for (std::size_t i = 0; i < points.size(); ++i) {
      ASSERT_EQ(brute_force_nearest(points, i), nearest[i])
          << round << ", " << i;
    }
  }
}

// Asked one point at a time, by its number: the tree sorts the points
// along its curve, and each must still be found where it went. Enough
// points for the radix sort; one alone has no neighbour.
TEST(NeighboursTest, OnePointAtATimeIsTheBruteForceDistance) {
  std::mt19937 random(17);
  std::uniform_real_distribution<double> spot(0, 20000);
  std::vector<Planar> points(70000);
  for (Planar& p : points) {
    p = {600000 + spot(random), 5500000 + spot(random)};
  }
  const NearestNeighbours nearest(points);
  for (std::size_t i = 0; i < points.size(); i += 101) {
    ASSERT_EQ(brute_force_nearest(points, i), nearest.distance(i)) << i;
  }
  const std::vector<Planar> alone{{1, 2}};
  EXPECT_EQ(HUGE_VAL, NearestNeighbours(alone).distance(0));
}

}  // namespace
}  // namespace photo2eo
