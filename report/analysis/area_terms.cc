#include "report/analysis/area_terms.h"

#include <algorithm>

namespace photo2eo {

bool AreaSystematic::any_finding() const {
  return std::ranges::any_of(finding, [](bool f) { return f; });
}

double area_level(std::size_t areas) {
  return k_finding_level / static_cast<double>(areas == 0 ? 1 : areas);
}

bool is_finding(const Estimate& e, double level) {
  return e.available && e.p < level;
}

std::vector<AreaSystematic> fit_area_systematics(const FlightLines& lines,
                                                 const ProjectAreas& areas,
                                                 bool degrees_guessed) {
  std::vector<AreaSystematic> fits;
  const std::size_t count = areas.areas.size();
  if (count < 2) {
    return fits;
  }
  // The lines of each area, by the area of their first photograph.
  std::vector<FlightLines> by_area(count);
  for (const FlightLine& line : lines.lines) {
    const std::uint32_t a = areas.area_of[line.first];
    if (a != 0 && line.used > 0) {
      by_area[a - 1].lines.push_back(line);
    }
  }
  const double level = area_level(count);
  for (std::uint32_t a = 1; a <= count; ++a) {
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
    if (!two_directions) {
      continue;
    }
    AreaSystematic s;
    s.area = a;
    s.fit = fit_systematic(by_area[a - 1], degrees_guessed);
    for (std::size_t t = 0; t < k_term_count; ++t) {
      s.finding[t] = is_finding(s.fit.*k_systematic_terms[t].estimate, level);
    }
    fits.push_back(std::move(s));
  }
  return fits;
}

}  // namespace photo2eo
