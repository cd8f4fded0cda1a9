#pragma once

#include <cstddef>

// The page's limits, which the analysis, the layout and the writers share.

namespace photo2eo {

// Lists on the page show this many rows, then point to the CSV.
inline constexpr std::size_t k_max_listed = 500;
// The flight-lines table shows at most this many, the worst.
inline constexpr std::size_t k_max_lines = 200;
// Marks of the page: of the photographs that set the map's frames, over all
// panels, and of the charts.
inline constexpr std::size_t k_max_marks = 8000;
// The charts' share: two marks a flight line (or run of lines), the bars of
// two histograms, the legend and the fitted terms.
inline constexpr std::size_t k_chart_marks = 1100;
inline constexpr std::size_t k_map_marks = k_max_marks - k_chart_marks;

}  // namespace photo2eo
