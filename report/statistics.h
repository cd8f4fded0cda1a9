#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "report/collector.h"

namespace photo2eo {

enum class AngleUnit { deg, gon, rad };

// Half a circle in `unit`: 180, 200 or pi.
double half_circle(AngleUnit unit);

// `difference` moved by whole circles into [-half, half).
double wrap_angle(double difference, double half);

// The rows of the summary, in order.
enum Component { d_x, d_y, d_z, d_xy, d_xyz, d_omega, d_phi, d_kappa };
inline constexpr std::size_t k_components = 8;
inline constexpr std::array<std::string_view, k_components> k_component_names =
    {"dX", "dY", "dZ", "dXY", "dXYZ", "domega", "dphi", "dkappa"};

// EO minus GIVEN for each component, angles wrapped; dXY and dXYZ are
// lengths.
using Differences = std::array<double, k_components>;

// The differences of a photograph with both sets, each value NaN where either
// set's value is unreadable; nullopt when a set is missing.
std::optional<Differences> differences(const Photograph& photograph,
                                       double half);

// True when every one of the twelve values is readable.
bool all_readable(const Photograph& photograph);

// The components whose difference, or the square the statistics take of it,
// is not finite: bit c for component c; 0 when every one is.
unsigned overflowing(const Differences& d);

// Both sets, every value readable and every difference finite: a photograph
// the statistics can use. Its differences, or nullopt when it is not one.
std::optional<Differences> complete_differences(const Photograph& photograph,
                                                double half);
inline bool complete(const Photograph& photograph, double half) {
  return complete_differences(photograph, half).has_value();
}

struct ComponentStatistics {
  std::size_t n = 0;
  double rms = 0;
  double mean = 0;  // of the signed differences; of the lengths for dXY, dXYZ
  double max = 0;   // the difference of largest size, with its sign
  std::size_t at = 0;  // the first photograph in file order that reaches max
  double std = 0;      // the sample standard deviation, once n >= 2
};

// A distinct identifier borne by more than one photograph.
struct RepeatedIdentifier {
  std::size_t first;  // the first photograph that bears it
  std::size_t count;
};

struct Summary {
  std::size_t photographs = 0;
  std::size_t both = 0;
  std::size_t eo_only = 0;
  std::size_t given_only = 0;
  std::size_t neither = 0;
  std::size_t used = 0;        // complete(): used in the statistics
  std::size_t unreadable = 0;  // both sets, some value unreadable or too large
  std::size_t repeated_in_block = 0;
  std::array<ComponentStatistics, k_components> components;
  std::vector<RepeatedIdentifier> repeated_identifiers;  // in file order
  std::vector<std::size_t> outliers;                     // in file order
  std::vector<bool> complete;  // of each photograph: used in the statistics
};

// Tells which photographs are outliers to a walk through them in file order.
class OutlierCursor {
 public:
  explicit OutlierCursor(const Summary& summary)
      : outliers_(summary.outliers) {}
  // Whether photograph `i` is an outlier; `i` never goes back.
  bool operator()(std::size_t i) {
    while (next_ < outliers_.size() && outliers_[next_] < i) {
      ++next_;
    }
    return next_ < outliers_.size() && outliers_[next_] == i;
  }

 private:
  const std::vector<std::size_t>& outliers_;
  std::size_t next_ = 0;
};

// The differences of photograph `i` when the statistics use it.
inline std::optional<Differences> used_differences(
    const Photographs& photographs, const Summary& summary, std::size_t i,
    double half) {
  return summary.complete[i] ? differences(photographs[i], half) : std::nullopt;
}

// The decimals of a statistics value as the summary and the page show it:
// four, six for angles in radians.
int statistic_decimals(Component component, AngleUnit unit);
std::string format_statistic(double value, Component component, AngleUnit unit);

// The counts of a project, in the order the summary and the page show them.
struct CountRow {
  std::string_view label;
  std::size_t count;
};
inline constexpr std::size_t k_count_rows = 9;
std::array<CountRow, k_count_rows> count_rows(const Summary& summary);

// Counts, statistics, outliers (dXY above `outlier_factor` times the RMS dXY
// of all other photographs used, or |dZ| above that factor times their RMS
// dZ) and repeated identifiers.
Summary summarize(const Photographs& photographs, AngleUnit unit,
                  double outlier_factor);

}  // namespace photo2eo
