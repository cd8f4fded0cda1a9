#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "report/analysis/analysis.h"
#include "report/analysis/areas.h"
#include "report/layout/figure_layout.h"
#include "report/model/project_view.h"

namespace photo2eo {

// The figure's panels: which areas get one, their frames, sizes and places,
// the areas' outlines on the overview and how long each panel draws its
// vectors.

inline constexpr std::size_t k_no_panel = SIZE_MAX;
// The magnified vector aims at most at this length, px.
inline constexpr double k_max_vector = 40;

// A photograph's place on the map, where it has one.
inline std::optional<Planar> map_point(const ProjectView& view, std::size_t i) {
  return view.map_position(i);
}

// The panel that draws an area's photographs.
struct PanelIndex {
  std::vector<std::size_t> of_area;  // by area number; 0: no area
  bool no_areas = false;  // a project without areas: one panel draws all

  std::size_t operator()(std::uint32_t area) const {
    if (no_areas) {
      return 0;
    }
    return area < of_area.size() ? of_area[area] : k_no_panel;
  }
};

struct PanelChoice {
  // The overview first when there is one, then the areas drawn, framed but
  // neither sized nor placed.
  std::vector<Panel> panels;
  PanelIndex index;
  double rms_range = 1;  // of the areas' rms dXY, for their shading
};

// The overview where there are several areas, and a panel for each of the
// first k_max_panels areas in panel_order; without areas, one panel framing
// the photographs that are not outliers.
PanelChoice choose_panels(const ProjectView& view, const Analysis& analysis);

// Sizes each panel to its frame's shape and places them in rows from left
// to right; returns the figure's height.
double place_panels(std::vector<Panel>& panels);

// The areas' outlines on the overview; none without one.
std::vector<Outline> area_outlines(const std::vector<Panel>& panels,
                                   const ProjectAreas& areas);

// Each panel's magnification and vector lengths from the marks that set the
// frames; returns the range of the dZ colours.
double scale_vectors(std::vector<Panel>& panels,
                     const std::vector<Mark>& marks);

}  // namespace photo2eo
