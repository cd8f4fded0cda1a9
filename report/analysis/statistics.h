#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "report/model/project_view.h"

namespace photo2eo {

struct ComponentStatistics {
  std::size_t n = 0;
  double rms = 0;
  double mean = 0;  // of the signed differences; of the lengths for dXY, dXYZ
  double max = 0;   // the difference of largest size, with its sign
  std::size_t max_at =
      0;           // the first photograph in file order that reaches max
  double std = 0;  // the sample standard deviation, once n >= 2
};

// A distinct identifier borne by more than one photograph.
struct RepeatedIdentifier {
  std::size_t first;  // the first photograph that bears it
  std::size_t count;
};

struct ProjectStatistics {
  std::size_t photographs = 0;
  std::size_t both = 0;
  std::size_t eo_only = 0;
  std::size_t given_only = 0;
  std::size_t neither = 0;
  std::size_t used = 0;        // used in the statistics, outliers included
  std::size_t unreadable = 0;  // both sets, some value unreadable or too large
  std::size_t repeated_in_block = 0;
  std::size_t outliers = 0;
  // Over the photographs counted: used and no outlier.
  std::array<ComponentStatistics, k_components> components;
  // The correlation of dX and dY over the same photographs, once n >= 2; 0
  // where either does not vary.
  double correlation_xy = 0;
  // RMS dXY and dZ over every photograph used, outliers kept.
  double kept_rms_dxy = 0;
  double kept_rms_dz = 0;
  std::vector<RepeatedIdentifier> repeated_identifiers;  // in file order
};

// Counts, statistics and repeated identifiers of a view whose outliers are
// marked.
ProjectStatistics compute_statistics(const ProjectView& view);

// A photograph with both sets that the statistics cannot use: the values
// that cannot be read, or else the components too large to subtract or
// square.
struct Unreadable {
  std::size_t photograph = 0;
  unsigned eo = 0;           // bit v: EO value v + 1 unreadable
  unsigned given = 0;        // the same of GIVEN
  unsigned overflowing = 0;  // bit c: component c; 0 where a value is unread
};

// The first `count` such photographs in file order; the search stops once
// they are found.
std::vector<Unreadable> find_unreadable(const ProjectView& view,
                                        std::size_t count);

}  // namespace photo2eo
