#include "report/analysis/area_terms.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "report/analysis/random_effects.h"
#include "report/analysis/student_t.h"

namespace photo2eo {
namespace {

// The F test of `by_area`'s lines (the areas of `fits`): each area's five
// terms (shift Z alone with `heights_only`) against one set for all.
AreasDiffer test_differ(const std::vector<FlightLines>& by_area,
                        const std::vector<AreaSystematic>& fits,
                        bool heights_only) {
  AreasDiffer result;
  const std::size_t parameters = heights_only ? 1 : 5;
  const std::size_t groups = heights_only ? 1 : 3;
  // The noise within lines, pooled over every area.
  std::array<double, 3> sigma2{};
  double degrees = 0;
  for (const AreaSystematic& a : fits) {
    for (const FlightLine& line : by_area[a.area - 1].lines) {
      sigma2[0] += line.spread_along;
      sigma2[1] += line.spread_cross;
      sigma2[2] += line.spread_z;
      degrees += static_cast<double>(line.used - 1);
    }
  }
  for (double& s : sigma2) {
    s = degrees > 0 ? s / degrees : 0;
  }
  std::vector<MeanObservation> observations;
  std::uint32_t number = 0;
  for (std::uint32_t block = 0; block < fits.size(); ++block) {
    const std::vector<FlightLine>& own = by_area[fits[block].area - 1].lines;
    for (const FlightLine& line : own) {
      const auto n = static_cast<double>(line.used);
      if (heights_only) {
        observations.push_back(
            {{1, 0, 0, 0, 0}, line.mean_dz, sigma2[2] / n, 0, block, number});
      } else {
        observations.push_back({{line.u_e, line.u_n, 1, 0, 0},
                                line.along(line.mean_de, line.mean_dn),
                                sigma2[0] / n,
                                0,
                                block,
                                number});
        observations.push_back({{line.u_n, -line.u_e, 0, 1, 0},
                                line.cross(line.mean_de, line.mean_dn),
                                sigma2[1] / n,
                                1,
                                block,
                                number});
        observations.push_back(
            {{0, 0, 0, 0, 1}, line.mean_dz, sigma2[2] / n, 2, block, number});
      }
      ++number;
    }
  }
  const RandomEffectsFit own = fit_random_effects(
      observations, parameters, fits.size(), groups, k_no_line);
  if (!own.ok) {
    return result;
  }
  std::vector<MeanObservation> shared = observations;
  for (MeanObservation& o : shared) {
    o.block = 0;
  }
  const RandomEffectsFit common =
      fit_with_tau2(shared, parameters, 1, groups, k_no_line, own.tau2);
  if (!common.ok) {
    return result;
  }
  double own_squares = 0;
  double common_squares = 0;
  for (std::size_t g = 0; g < groups; ++g) {
    own_squares += own.weighted_squares[g];
    common_squares += common.weighted_squares[g];
  }
  result.numerator = static_cast<double>(parameters * (fits.size() - 1));
  // On the degrees of the component with fewest, as the terms' errors
  // are: each tau^2 rests on its own component's lines.
  result.denominator = std::numeric_limits<double>::infinity();
  for (std::size_t g = 0; g < groups; ++g) {
    result.denominator = std::min(result.denominator, own.degrees[g]);
  }
  result.denominator = std::round(result.denominator);
  if (!(result.denominator >= 1) || !(own_squares > 0)) {
    return result;
  }
  result.tested = true;
  const double observations_left =
      static_cast<double>(observations.size()) -
      static_cast<double>(parameters * fits.size());
  result.f = std::max(0.0, common_squares - own_squares) / result.numerator /
             (own_squares / observations_left);
  result.p = f_upper_p(result.f, result.numerator, result.denominator);
  result.differ = result.p < k_family_level;
  return result;
}

}  // namespace

bool AreaSystematic::any_finding() const {
  return std::ranges::any_of(finding, [](bool f) { return f; });
}

double AreaSystematic::strongest_finding() const {
  double strongest = 0;
  for (std::size_t t = 0; t < k_term_count; ++t) {
    if (!finding[t]) {
      continue;
    }
    const Estimate& e = fit.*k_systematic_terms[t].estimate;
    const double ratio = e.error > 0 ? std::abs(e.value) / e.error
                                     : std::numeric_limits<double>::infinity();
    strongest = std::max(strongest, std::isnan(ratio) ? 0.0 : ratio);
  }
  return strongest;
}

AreaTerms fit_area_systematics(const FlightLines& lines,
                               const ProjectAreas& areas,
                               bool degrees_guessed) {
  if (areas.areas.size() < 2) {
    return {};
  }
  // Each line in the area of its first photograph.
  std::vector<std::uint32_t> part_of(lines.lines.size());
  for (std::size_t k = 0; k < lines.lines.size(); ++k) {
    part_of[k] = areas.area_of[lines.lines[k].first];
  }
  return fit_part_systematics(lines, part_of, areas.areas.size(),
                              degrees_guessed, false);
}

AreaTerms fit_part_systematics(const FlightLines& lines,
                               const std::vector<std::uint32_t>& part_of,
                               std::size_t parts, bool degrees_guessed,
                               bool one_direction_too) {
  AreaTerms terms;
  std::vector<FlightLines> by_area(parts);
  for (std::size_t k = 0; k < lines.lines.size(); ++k) {
    const FlightLine& line = lines.lines[k];
    const std::uint32_t a = part_of[k];
    if (a != 0 && line.used > 0) {
      by_area[a - 1].lines.push_back(line);
    }
  }
  std::vector<AreaSystematic>& fits = terms.fits;
  for (std::uint32_t a = 1; a <= parts; ++a) {
    const std::vector<FlightLine>& own = by_area[a - 1].lines;
    bool two_directions = false;
    for (std::size_t i = 0; i < own.size() && !two_directions; ++i) {
      for (std::size_t j = i + 1; j < own.size(); ++j) {
        if (own[i].u_e * own[j].u_e + own[i].u_n * own[j].u_n <= 0) {
          two_directions = true;
          break;
        }
      }
    }
    if (!two_directions && !one_direction_too) {
      continue;
    }
    AreaSystematic s;
    s.area = a;
    s.fit = fit_systematic(by_area[a - 1], degrees_guessed, true);
    if (one_direction_too && !s.fit.shift_z.available) {
      continue;  // nothing to compare
    }
    fits.push_back(std::move(s));
  }
  // Five terms each only where every fit has them.
  const bool heights_only =
      degrees_guessed ||
      (one_direction_too &&
       !std::ranges::all_of(fits, [](const AreaSystematic& s) {
         return s.fit.shift_e.available;
       }));
  if (fits.size() >= 2) {
    terms.differ = test_differ(by_area, fits, heights_only);
  }
  // One family: every area's terms, behind the test that they differ.
  std::vector<Estimate*> family;
  for (AreaSystematic& s : fits) {
    for (const SystematicTerm& term : k_systematic_terms) {
      Estimate& e = s.fit.*term.estimate;
      e.finding = false;
      e.level = 0;
      if (terms.differ.differ) {
        family.push_back(&e);
      }
    }
  }
  holm(family, k_family_level);
  for (AreaSystematic& s : fits) {
    for (std::size_t t = 0; t < k_term_count; ++t) {
      s.finding[t] = (s.fit.*k_systematic_terms[t].estimate).finding;
    }
  }
  return terms;
}

}  // namespace photo2eo
