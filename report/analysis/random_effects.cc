#include "report/analysis/random_effects.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace photo2eo {
namespace {

// A variance below this, on the scale of the largest mean, weighs as this:
// lines that agree exactly would weigh infinitely.
constexpr double k_variance_floor = 1e-30;

using GroupMatrix = std::array<std::array<double, k_max_groups>, k_max_groups>;

// The fit at `tau2` (on the scale where the largest |y| or noise is 1),
// with what restricted maximum likelihood needs: its log-likelihood, score
// and information.
struct Step {
  RandomEffectsFit fit;
  double log_likelihood = 0;
  std::array<double, k_max_groups> score{};
  GroupMatrix information{};
  std::array<double, k_max_groups> trace{};  // of P over each group
};

bool invert(ParameterMatrix& m, std::size_t n, double& log_determinant) {
  // Scaled to a unit diagonal first, so that components whose weights
  // differ by many orders keep their pivots: M = D S D, M^-1 = D^-1 S^-1
  // D^-1.
  Parameters unit{};
  log_determinant = 0;
  for (std::size_t r = 0; r < n; ++r) {
    if (!(m[r][r] > 0) || !std::isfinite(m[r][r])) {
      return false;
    }
    unit[r] = 1 / std::sqrt(m[r][r]);
    log_determinant += std::log(m[r][r]);
  }
  std::array<std::array<double, 2 * k_max_parameters>, k_max_parameters> a{};
  double largest = 0;
  for (std::size_t r = 0; r < n; ++r) {
    for (std::size_t c = 0; c < n; ++c) {
      a[r][c] = m[r][c] * unit[r] * unit[c];
      largest = std::max(largest, std::abs(a[r][c]));
    }
    a[r][n + r] = 1;
  }
  if (!(largest > 0) || !std::isfinite(largest)) {
    return false;
  }
  for (std::size_t c = 0; c < n; ++c) {
    std::size_t pivot = c;
    for (std::size_t r = c + 1; r < n; ++r) {
      if (std::abs(a[r][c]) > std::abs(a[pivot][c])) {
        pivot = r;
      }
    }
    if (!(std::abs(a[pivot][c]) > 1e-9 * largest)) {
      return false;
    }
    std::swap(a[c], a[pivot]);
    const double p = a[c][c];
    log_determinant += std::log(std::abs(p));
    for (double& v : a[c]) {
      v /= p;
    }
    for (std::size_t r = 0; r < n; ++r) {
      if (r != c) {
        const double f = a[r][c];
        for (std::size_t k = 0; k < 2 * n; ++k) {
          a[r][k] -= f * a[c][k];
        }
      }
    }
  }
  for (std::size_t r = 0; r < n; ++r) {
    for (std::size_t c = 0; c < n; ++c) {
      m[r][c] = a[r][n + c] * unit[r] * unit[c];
    }
  }
  return true;
}

double quadratic(const ParameterMatrix& a, const Parameters& x, std::size_t n) {
  double sum = 0;
  for (std::size_t r = 0; r < n; ++r) {
    for (std::size_t c = 0; c < n; ++c) {
      sum += x[r] * a[r][c] * x[c];
    }
  }
  return sum;
}

struct Problem {
  std::span<const MeanObservation> observations;
  std::size_t parameters = 0;
  std::size_t blocks = 0;
  std::size_t groups = 0;
  std::uint32_t left_out = 0;
  double scale = 1;  // of y; variances by its square

  bool in(const MeanObservation& o) const { return o.line != left_out; }
  double y(const MeanObservation& o) const { return o.y / scale; }
  double within(const MeanObservation& o) const {
    return o.within / (scale * scale);
  }
};

// The weighted fit at `tau2`; with `likelihood`, the score and information
// of tau^2 too.
Step step_at(const Problem& problem,
             const std::array<double, k_max_groups>& tau2, bool likelihood) {
  Step step;
  RandomEffectsFit& fit = step.fit;
  const std::size_t p = problem.parameters;
  fit.parameters = p;
  fit.tau2 = tau2;
  fit.estimate.assign(problem.blocks, Parameters{});
  fit.inverse.assign(problem.blocks, ParameterMatrix{});
  fit.group_normal.assign(problem.blocks, {});
  std::vector<Parameters> right(problem.blocks);
  double log_variances = 0;
  const auto weight_of = [&](const MeanObservation& o) {
    return 1 / std::max(problem.within(o) + tau2[o.group], k_variance_floor);
  };
  for (const MeanObservation& o : problem.observations) {
    if (!problem.in(o)) {
      continue;
    }
    const double w = weight_of(o);
    log_variances -= std::log(w);
    ParameterMatrix& m = fit.inverse[o.block];
    ParameterMatrix& own = fit.group_normal[o.block][o.group];
    for (std::size_t r = 0; r < p; ++r) {
      for (std::size_t c = 0; c < p; ++c) {
        m[r][c] += w * o.x[r] * o.x[c];
        own[r][c] += w * o.x[r] * o.x[c];
      }
      right[o.block][r] += w * o.x[r] * problem.y(o);
    }
    ++fit.observations[o.group];
  }
  double log_determinant = 0;
  for (std::size_t b = 0; b < problem.blocks; ++b) {
    double block_log = 0;
    if (!invert(fit.inverse[b], p, block_log)) {
      return step;
    }
    log_determinant += block_log;
    for (std::size_t r = 0; r < p; ++r) {
      for (std::size_t c = 0; c < p; ++c) {
        fit.estimate[b][r] += fit.inverse[b][r][c] * right[b][c];
      }
    }
  }
  fit.ok = true;
  // S of each block and group: the sum of w^2 x x'.
  std::vector<std::array<ParameterMatrix, k_max_groups>> squares(
      likelihood ? problem.blocks : 0);
  std::array<double, k_max_groups> traces{};
  double weighted = 0;
  for (const MeanObservation& o : problem.observations) {
    if (!problem.in(o)) {
      continue;
    }
    const double w = weight_of(o);
    const double r = problem.y(o) - predicted(fit, o);
    const double h = quadratic(fit.inverse[o.block], o.x, p);
    fit.weighted_squares[o.group] += w * r * r;
    traces[o.group] += w * h;
    weighted += w * r * r;
    if (likelihood) {
      const std::size_t g = o.group;
      step.score[g] += 0.5 * (w * w * r * r - (w - w * w * h));
      step.trace[g] += w - w * w * h;
      step.information[g][g] += 0.5 * w * w * (1 - 2 * w * h);
      ParameterMatrix& s = squares[o.block][g];
      for (std::size_t a = 0; a < p; ++a) {
        for (std::size_t c = 0; c < p; ++c) {
          s[a][c] += w * w * o.x[a] * o.x[c];
        }
      }
    }
  }
  for (std::size_t g = 0; g < problem.groups; ++g) {
    fit.degrees[g] = static_cast<double>(fit.observations[g]) - traces[g];
  }
  if (likelihood) {
    // tr(A S_g A S_k) per block.
    for (std::size_t b = 0; b < problem.blocks; ++b) {
      const ParameterMatrix& a = fit.inverse[b];
      std::array<ParameterMatrix, k_max_groups> as{};
      for (std::size_t g = 0; g < problem.groups; ++g) {
        for (std::size_t r = 0; r < p; ++r) {
          for (std::size_t c = 0; c < p; ++c) {
            for (std::size_t k = 0; k < p; ++k) {
              as[g][r][c] += a[r][k] * squares[b][g][k][c];
            }
          }
        }
      }
      for (std::size_t g = 0; g < problem.groups; ++g) {
        for (std::size_t k = 0; k < problem.groups; ++k) {
          double trace = 0;
          for (std::size_t r = 0; r < p; ++r) {
            for (std::size_t c = 0; c < p; ++c) {
              trace += as[g][r][c] * as[k][c][r];
            }
          }
          step.information[g][k] += 0.5 * trace;
        }
      }
    }
    step.log_likelihood = -0.5 * (log_variances + log_determinant + weighted);
  }
  return step;
}

// Solves the leading n x n of `m` a = `s`; false when singular.
bool solve_groups(GroupMatrix m, std::array<double, k_max_groups>& s,
                  const std::array<bool, k_max_groups>& free,
                  std::size_t groups) {
  ParameterMatrix full{};
  for (std::size_t g = 0; g < groups; ++g) {
    for (std::size_t k = 0; k < groups; ++k) {
      full[g][k] = free[g] && free[k] ? m[g][k] : (g == k ? 1 : 0);
    }
  }
  double ignored = 0;
  if (!invert(full, groups, ignored)) {
    return false;
  }
  std::array<double, k_max_groups> out{};
  for (std::size_t g = 0; g < groups; ++g) {
    for (std::size_t k = 0; k < groups; ++k) {
      out[g] += full[g][k] * (free[k] ? s[k] : 0);
    }
    out[g] = free[g] ? out[g] : 0;
  }
  s = out;
  return true;
}

double scale_of(std::span<const MeanObservation> observations,
                std::uint32_t left_out) {
  double scale = 0;
  for (const MeanObservation& o : observations) {
    if (o.line != left_out) {
      scale = std::max({scale, std::abs(o.y), std::sqrt(o.within)});
    }
  }
  return scale;
}

// Back to the scale of the observations.
void unscale(RandomEffectsFit& fit, double scale) {
  for (double& t : fit.tau2) {
    t *= scale * scale;
  }
  for (Parameters& e : fit.estimate) {
    for (double& v : e) {
      v *= scale;
    }
  }
  for (ParameterMatrix& m : fit.inverse) {
    for (Parameters& row : m) {
      for (double& v : row) {
        v *= scale * scale;
      }
    }
  }
  for (auto& groups : fit.group_normal) {
    for (ParameterMatrix& m : groups) {
      for (Parameters& row : m) {
        for (double& v : row) {
          v /= scale * scale;
        }
      }
    }
  }
}

// The problem on the scale of its largest mean or noise; none when that
// overflows.
std::optional<Problem> problem_of(std::span<const MeanObservation> observations,
                                  std::size_t parameters, std::size_t blocks,
                                  std::size_t groups, std::uint32_t left_out) {
  const double scale = scale_of(observations, left_out);
  if (!std::isfinite(scale)) {
    return std::nullopt;
  }
  return Problem{observations, parameters, blocks,
                 groups,       left_out,   scale > 0 ? scale : 1};
}

}  // namespace

bool invert_leading(ParameterMatrix& m, std::size_t n) {
  double ignored = 0;
  return invert(m, n, ignored);
}

double predicted(const RandomEffectsFit& fit, const MeanObservation& o) {
  double sum = 0;
  for (std::size_t r = 0; r < fit.parameters; ++r) {
    sum += o.x[r] * fit.estimate[o.block][r];
  }
  return sum;
}

double predicted_variance(const RandomEffectsFit& fit,
                          const MeanObservation& o) {
  return quadratic(fit.inverse[o.block], o.x, fit.parameters);
}

RandomEffectsFit fit_with_tau2(std::span<const MeanObservation> observations,
                               std::size_t parameters, std::size_t blocks,
                               std::size_t groups, std::uint32_t left_out,
                               const std::array<double, k_max_groups>& tau2) {
  const std::optional<Problem> found =
      problem_of(observations, parameters, blocks, groups, left_out);
  if (!found) {
    return {};
  }
  const Problem& problem = *found;
  std::array<double, k_max_groups> scaled{};
  for (std::size_t g = 0; g < groups; ++g) {
    scaled[g] = tau2[g] / (problem.scale * problem.scale);
  }
  Step step = step_at(problem, scaled, false);
  if (step.fit.ok) {
    unscale(step.fit, problem.scale);
  }
  return std::move(step.fit);
}

RandomEffectsFit fit_random_effects(
    std::span<const MeanObservation> observations, std::size_t parameters,
    std::size_t blocks, std::size_t groups, std::uint32_t left_out,
    const std::optional<std::array<double, k_max_groups>>& start) {
  const std::optional<Problem> found =
      problem_of(observations, parameters, blocks, groups, left_out);
  if (!found) {
    return {};
  }
  const Problem& problem = *found;
  std::array<double, k_max_groups> tau2{};
  if (start) {
    for (std::size_t g = 0; g < groups; ++g) {
      tau2[g] = std::max(0.0, (*start)[g]) / (problem.scale * problem.scale);
    }
  } else {
    // Without a start, the moments of the fit with no spread: the weighted
    // squares beyond their degrees, over the trace they grow by (few steps
    // from there).
    const Step none = step_at(problem, tau2, true);
    for (std::size_t g = 0; g < groups && none.fit.ok; ++g) {
      const double moment =
          (none.fit.weighted_squares[g] - none.fit.degrees[g]) / none.trace[g];
      tau2[g] = std::isfinite(moment) ? std::max(0.0, moment) : 0;
    }
  }
  Step current = step_at(problem, tau2, true);
  if (!current.fit.ok) {
    return std::move(current.fit);
  }
  for (int iteration = 0; iteration < 200; ++iteration) {
    // Fisher scoring, holding at zero a tau^2 that would go below it.
    std::array<bool, k_max_groups> free{};
    for (std::size_t g = 0; g < groups; ++g) {
      free[g] = tau2[g] > 0 || current.score[g] > 0;
    }
    std::array<double, k_max_groups> change = current.score;
    if (!solve_groups(current.information, change, free, groups)) {
      break;
    }
    // A step too small to matter ends it: the likelihood cannot tell it
    // from rounding.
    const auto relative = [&](const std::array<double, k_max_groups>& next) {
      double largest = 0;
      for (std::size_t g = 0; g < groups; ++g) {
        largest = std::max(
            largest, std::abs(next[g] - tau2[g]) / (1e-8 + tau2[g] + next[g]));
      }
      return largest;
    };
    double factor = 1;
    bool moved = false;
    const double rounding = 1e-12 * (1 + std::abs(current.log_likelihood));
    for (int halving = 0; halving < 30; ++halving, factor /= 2) {
      std::array<double, k_max_groups> next = tau2;
      for (std::size_t g = 0; g < groups; ++g) {
        next[g] = std::max(0.0, tau2[g] + factor * change[g]);
      }
      if (!(relative(next) > 1e-10)) {
        break;
      }
      Step trial = step_at(problem, next, true);
      if (trial.fit.ok &&
          trial.log_likelihood >= current.log_likelihood - rounding) {
        moved = relative(next) > 1e-8;
        tau2 = next;
        current = std::move(trial);
        break;
      }
    }
    if (!moved) {
      break;
    }
  }
  const double fourth = std::pow(problem.scale, 4);
  for (std::size_t g = 0; g < groups; ++g) {
    for (std::size_t k = 0; k < groups; ++k) {
      current.fit.information[g][k] = current.information[g][k] / fourth;
    }
  }
  unscale(current.fit, problem.scale);
  return std::move(current.fit);
}

}  // namespace photo2eo
