#pragma once

#include <array>
#include <cstddef>
#include <optional>

#include "common/units.h"
#include "report/model/photographs.h"

namespace photo2eo {

// `difference` moved by whole circles into [-half, half).
double wrap_angle(double difference, double half);

// The components of a difference, in the order the tables show them.
enum Component { d_x, d_y, d_z, d_xy, d_xyz, d_omega, d_phi, d_kappa };
inline constexpr std::size_t k_components = 8;

// EO minus GIVEN for each component, in input order (dX is value 1), angles
// wrapped; dXY and dXYZ are lengths.
using Differences = std::array<double, k_components>;

// The differences of a photograph with both sets, each value NaN where either
// set's value is unreadable; nullopt when a set is missing.
std::optional<Differences> differences(const Photograph& photograph,
                                       double half);

// dXY and dXYZ of `d` from its dX, dY and dZ; dZ times `height_scale`
// in dXYZ, where heights are in another unit than lengths.
void take_lengths(Differences& d, double height_scale = 1);

// True when every one of the twelve values is readable.
bool all_readable(const Photograph& photograph);

// The components whose difference, or the square the statistics take of it,
// is not finite: bit c for component c; 0 when every one is.
unsigned overflowing(const Differences& d);

// Both sets, every value readable and every difference finite (and the
// square of dXYZ): a photograph the statistics can use.
bool complete(const Photograph& photograph);

}  // namespace photo2eo
