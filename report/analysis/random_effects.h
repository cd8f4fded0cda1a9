#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace photo2eo {

// Line means as a random-effects regression: each mean y = x b + e with
// Var(e) = tau^2 of its component + the variance of its own noise. Lines
// differ by more than their noise (offsets, drift), and a short line knows
// less than a long one; both weigh here.

inline constexpr std::size_t k_max_parameters = 5;
inline constexpr std::size_t k_max_groups = 3;  // components with own tau^2

using Parameters = std::array<double, k_max_parameters>;
using ParameterMatrix = std::array<Parameters, k_max_parameters>;

// No line is left out.
inline constexpr std::uint32_t k_no_line = 0xffffffff;

// One line mean in one component.
struct MeanObservation {
  Parameters x{};           // its row of the design
  double y = 0;             // the mean
  double within = 0;        // its variance from the noise within its line
  std::uint8_t group = 0;   // the component: its tau^2
  std::uint32_t block = 0;  // a block has parameters of its own
  std::uint32_t line = 0;   // its observations leave together
};

struct RandomEffectsFit {
  bool ok = false;  // false: the design does not tell the parameters apart
  std::size_t parameters = 0;
  std::array<double, k_max_groups> tau2{};  // restricted maximum likelihood
  std::vector<Parameters> estimate;         // of each block
  std::vector<ParameterMatrix> inverse;     // (X' W X)^-1 of each block
  // X' W X of each block over each group's observations alone.
  std::vector<std::array<ParameterMatrix, k_max_groups>> group_normal;
  // Per group: the sum of w r^2 at the fitted tau^2, and its degrees of
  // freedom (observations less the trace of the hat matrix there).
  std::array<double, k_max_groups> weighted_squares{};
  std::array<double, k_max_groups> degrees{};
  std::array<std::size_t, k_max_groups> observations{};
  // The Fisher information of tau^2 at the fit (fit_random_effects only).
  std::array<std::array<double, k_max_groups>, k_max_groups> information{};
};

// The fit of `observations` with `parameters` (at most k_max_parameters)
// per block over `blocks` blocks and `groups` components. Observations
// whose `line` is `left_out` take no part (none when it is beyond every
// line). `start` seeds tau^2.
RandomEffectsFit fit_random_effects(
    std::span<const MeanObservation> observations, std::size_t parameters,
    std::size_t blocks, std::size_t groups, std::uint32_t left_out,
    const std::optional<std::array<double, k_max_groups>>& start = {});

// The same regression with tau^2 given: the estimate, the inverse and the
// weighted squares; the degrees as above.
RandomEffectsFit fit_with_tau2(std::span<const MeanObservation> observations,
                               std::size_t parameters, std::size_t blocks,
                               std::size_t groups, std::uint32_t left_out,
                               const std::array<double, k_max_groups>& tau2);

// Inverts the leading n x n of `m` (symmetric); false when it is singular
// for this purpose.
bool invert_leading(ParameterMatrix& m, std::size_t n);

// The prediction x b of block `block`, and x' (X' W X)^-1 x.
double predicted(const RandomEffectsFit& fit, const MeanObservation& o);
double predicted_variance(const RandomEffectsFit& fit,
                          const MeanObservation& o);

}  // namespace photo2eo
