#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "report/differences.h"
#include "report/statistics.h"
#include "report/systematic.h"

// How the writers show what the analysis computed: names, decimals and
// sentences shared by the summary and the page.

namespace photo2eo {

inline constexpr std::array<std::string_view, k_components> k_component_names =
    {"dX", "dY", "dZ", "dXY", "dXYZ", "domega", "dphi", "dkappa"};

// The decimals of a statistics value as the summary and the page show it:
// four, six for angles in radians.
int statistic_decimals(Component component, AngleUnit unit);
std::string format_statistic(double value, Component component, AngleUnit unit);
// A length as the tables show it: four decimals.
std::string format_length(double value);

// The azimuth of a direction: clockwise from grid north in `unit`, in
// [0, full circle) once rounded to `decimals`.
double azimuth(double u_e, double u_n, AngleUnit unit, int decimals);

// A probability as strtod reads it, with two significant digits ("0.31",
// "4.2e-07"); below 1e-15, "1e-15".
std::string format_p(double p);

// The counts of a project, in the order the summary and the page show them.
struct CountRow {
  std::string_view label;
  std::size_t count;
};
inline constexpr std::size_t k_count_rows = 9;
std::array<CountRow, k_count_rows> count_rows(const Summary& summary);

// The line under each table whose figures leave the outliers out: how many,
// and the RMS dXY and dZ with them kept.
std::string outliers_left_out(const Summary& summary);

// Why a term reads n/a: `height` for shift Z, else the horizontal terms.
std::string_view unavailable_text(Unavailable reason, bool height);

}  // namespace photo2eo
