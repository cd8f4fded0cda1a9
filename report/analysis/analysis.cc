#include "report/analysis/analysis.h"

#include <algorithm>

#include "report/analysis/page_limits.h"

namespace photo2eo {

namespace {

// The lines the page's table shows: those set apart and off model first,
// the least likely first, then the others lines_shown picks.
std::vector<std::size_t> lines_for_page(const FlightLines& lines,
                                        const Systematic& fit,
                                        std::size_t limit) {
  std::vector<std::size_t> shown;
  std::vector<char> flagged(lines.lines.size(), 0);
  for (std::size_t k = 0; k < fit.verdicts.size() && k < flagged.size(); ++k) {
    if (fit.verdicts[k].set_apart || fit.verdicts[k].off_model) {
      shown.push_back(k);
      flagged[k] = 1;
    }
  }
  std::ranges::stable_sort(shown, [&](std::size_t a, std::size_t b) {
    const LineVerdict& x = fit.verdicts[a];
    const LineVerdict& y = fit.verdicts[b];
    if (x.set_apart != y.set_apart) {
      return x.set_apart;
    }
    return x.p < y.p;
  });
  if (shown.size() >= limit) {
    shown.resize(limit);
    return shown;
  }
  const std::size_t others = limit - shown.size();
  for (const std::size_t k : lines_shown(lines, others + shown.size())) {
    if (shown.size() < limit && flagged[k] == 0) {
      shown.push_back(k);
    }
  }
  return shown;
}

}  // namespace

Analysis analyse(ProjectView& view, const GroupRule& rule) {
  Analysis analysis;
  analysis.degrees_guessed = looks_like_degrees(view);
  analysis.groups = find_groups(view.photographs(), rule);
  const FlightLines found = find_flight_lines(view, analysis.groups.group_of);
  analysis.outliers = find_outliers(view);
  const auto measure = [&] {
    analysis.statistics = compute_statistics(view);
    analysis.lines = found;
    measure_lines(view, analysis.lines);
    analysis.systematic =
        fit_systematic(analysis.lines, analysis.degrees_guessed);
  };
  measure();
  // Photographs in short lines are judged against the terms: fitted again
  // when that changed an outlier.
  if (judge_after_terms(view, analysis.lines, analysis.systematic,
                        analysis.outliers)) {
    measure();
  }
  name_patterns(view, analysis.outliers);
  analysis.critical_t = critical_t_of(
      analysis.systematic,
      k_family_level / static_cast<double>(std::max<std::size_t>(
                           1, fitted_terms(analysis.systematic))));
  analysis.lines_off_model = analysis.systematic.off_model();
  analysis.lines_shown =
      lines_for_page(analysis.lines, analysis.systematic, k_max_lines);
  analysis.agreement =
      agreement(analysis.statistics, analysis.degrees_guessed,
                view.settings().northing_first, view.settings().height_scale());
  analysis.agreement.means =
      mean_errors(analysis.lines, analysis.statistics, analysis.degrees_guessed,
                  view.settings().northing_first);
  analysis.areas = find_areas(view);
  AreaTerms area_terms = fit_area_systematics(analysis.lines, analysis.areas,
                                              analysis.degrees_guessed);
  analysis.areas_differ = area_terms.differ;
  analysis.area_systematics = std::move(area_terms.fits);
  if (analysis.groups.active) {
    // A line is of one group: that of its first photograph.
    std::vector<std::uint32_t> part_of(analysis.lines.lines.size());
    analysis.group_lines.assign(analysis.groups.names.size(), 0);
    for (std::size_t k = 0; k < part_of.size(); ++k) {
      part_of[k] = analysis.groups.group_of[analysis.lines.lines[k].first];
      if (part_of[k] != 0) {
        ++analysis.group_lines[part_of[k] - 1];
      }
    }
    AreaTerms group_terms = fit_part_systematics(
        analysis.lines, part_of, analysis.groups.names.size(),
        analysis.degrees_guessed, true);
    analysis.groups_differ = group_terms.differ;
    analysis.group_systematics = std::move(group_terms.fits);
  }
  analysis.unreadable = find_unreadable(
      view, std::min(analysis.statistics.unreadable, k_max_listed));
  const ProjectStatistics& s = analysis.statistics;
  analysis.outliers_listed =
      furthest_photographs(view, std::min(s.outliers, k_max_listed),
                           [&](std::size_t i) { return view.outlier(i); });
  analysis.missing_set = first_photographs(
      view, std::min(s.eo_only + s.given_only + s.neither, k_max_listed),
      [&](std::size_t i) { return !view[i].has_eo() || !view[i].has_given(); });
  analysis.repeated_line =
      first_photographs(view, std::min(s.repeated_in_block, k_max_listed),
                        [&](std::size_t i) { return view[i].repeated_line(); });
  return analysis;
}

}  // namespace photo2eo
