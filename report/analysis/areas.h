#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "report/analysis/neighbours.h"
#include "report/model/project_view.h"
#include "report/util/large_memory.h"

namespace photo2eo {

// Coordinates beyond this belong to no area: no survey is that large, and
// their distances could not be computed.
inline constexpr double k_far = 1e12;

// A sub-block of the project: what its photographs show.
struct Area {
  std::size_t photographs = 0;
  std::size_t outliers = 0;
  std::size_t used = 0;            // used and no outlier
  double rms_dxy = 0, rms_dz = 0;  // of those
  // The extent of its photographs that are no outliers (of all of them when
  // every one is an outlier).
  double min_e = 0, max_e = 0, min_n = 0, max_n = 0;
  // The median distance between neighbouring photographs, from up to
  // k_area_spacing_sample of them.
  double spacing = 0;
};

struct ProjectAreas {
  LargeVector<std::uint32_t> area_of;  // per photograph: 1, 2, ..., or 0
  std::vector<Area> areas;             // area k is areas[k - 1]
  double gap = 0;  // photographs farther apart than this are in two areas
  std::size_t positions = 0;  // photographs with a position
  std::size_t in_none = 0;    // of them, in no area
};

// Areas are parted by gaps of more than this many times the median distance
// between neighbouring photographs.
inline constexpr double k_gap_factor = 20;
inline constexpr std::size_t k_area_spacing_sample = 256;

// The areas of a project: every group of at least 3 photographs with a
// position, not all at one point, joined by steps of at most the gap,
// numbered in the order of their first photograph in the file.
// Its outliers are those `view` marks.
ProjectAreas find_areas(const ProjectView& view);

}  // namespace photo2eo
