#pragma once

#include <array>
#include <string_view>

namespace photo2eo {

// The colours of the figure and the charts, each named once. As char
// arrays, so that a TextSink copies them as the literals they were.

// A colour's channels, 0 to 255, for colours mixed between two ends.
struct Rgb {
  double r, g, b;
};

// "#rrggbb" as its channels.
consteval Rgb rgb(std::string_view hex) {
  const auto digit = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
  const auto channel = [&](std::size_t at) {
    return static_cast<double>(digit(hex[at]) * 16 + digit(hex[at + 1]));
  };
  return {channel(1), channel(3), channel(5)};
}

// Greys, the darkest first.
inline constexpr char k_ink[] = "#222";        // vectors, area numbers
inline constexpr char k_dark_grey[] = "#333";  // axis values, scale bars
inline constexpr char k_mark_edge[] = "#444";
inline constexpr char k_outline_grey[] = "#555";      // areas on the overview
inline constexpr char k_line_number_grey[] = "#666";  // flight lines' numbers
inline constexpr char k_fitted_grey[] = "#777";       // a fitted term
inline constexpr char k_zero_grey[] = "#888";         // a chart's zero line
inline constexpr char k_frame_grey[] = "#999";        // frames and flight lines
inline constexpr char k_grid_grey[] = "#eee";         // a chart's grid lines
inline constexpr char k_plot_white[] = "#fcfcfc";     // within a frame
inline constexpr char k_white[] = "#fff";             // the background

// Outliers: rings, their names and the limit they are judged by.
inline constexpr char k_alert_red[] = "#d00";

// The histograms' bars, within the limit and beyond it.
inline constexpr char k_bin_blue[] = "#6b8fb5";
inline constexpr char k_beyond_red[] = "#d6604d";

// The two ways along one axis on the line chart.
inline constexpr std::array<std::string_view, 2> k_two_ways = {"#1f78b4",
                                                               "#e66101"};

// Groups by identifier (--group), one colour each while there are no more
// of them; "other" in the flight lines' grey.
inline constexpr std::array<std::string_view, 8> k_group_colours = {
    "#1b9e77", "#d95f02", "#7570b3", "#e7298a",
    "#66a61e", "#e6ab02", "#a6761d", "#17becf"};
// The colour of group `g` (from 1; 0 for other).
constexpr std::string_view group_colour(std::size_t g) {
  return g == 0 ? std::string_view(k_frame_grey) : k_group_colours[g - 1];
}

// dZ on a diverging scale: blue, near white, red.
inline constexpr Rgb k_dz_negative = rgb("#2166ac");
inline constexpr Rgb k_dz_middle = rgb("#f7f7f7");
inline constexpr Rgb k_dz_positive = rgb("#b2182b");

// The areas' shading by rms dXY, from none to the largest.
inline constexpr Rgb k_area_low = rgb("#efedf5");
inline constexpr Rgb k_area_high = rgb("#807dba");

}  // namespace photo2eo
