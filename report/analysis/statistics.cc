/*
 * Walks a ProjectView once, sorting each photograph into counts (both sets, one set, neither,
 * unreadable, outlier) and summing every component's values, squares and values shifted by the
 * first value. Components whose sums overflow are summed again over values scaled by a power of
 * two. The rms, mean, standard deviation and dX/dY correlation are then derived from these sums.
 * Repeated identifiers are found by hashing, and find_unreadable scans in file order for
 * photographs with both sets whose values are NaN or whose differences overflow.
 */
#include "report/analysis/statistics.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "report/util/radix_sort.h"

namespace photo2eo {

namespace {

// Identifiers borne by more than one photograph, each listed at its first
// photograph. Only identifiers whose hash occurs twice are compared.
std::vector<RepeatedIdentifier> find_repeated_identifiers(
    const Photographs& photographs) {
  const std::hash<std::string_view> hash;
  LargeVector<std::uint64_t> hashes;
  hashes.reserve(photographs.size());
  for (std::size_t i = 0; i < photographs.size(); ++i) {
    hashes.push_back(hash(photographs[i].identifier));
  }
  // Sorting puts equal hashes next to each other, and each shared hash is pushed once, so `shared`
  // comes out sorted as binary_search needs.
  radix_sort(hashes, [](std::uint64_t h) { return h; });
  std::vector<std::uint64_t> shared;
  for (std::size_t i = 1; i < hashes.size(); ++i) {
    if (hashes[i] == hashes[i - 1] &&
        (shared.empty() || shared.back() != hashes[i])) {
      shared.push_back(hashes[i]);
    }
  }
  // Swapping with an empty vector frees the hashes before the second pass over the photographs.
  LargeVector<std::uint64_t>().swap(hashes);

  std::vector<std::size_t> candidates;
  if (!shared.empty()) {
    for (std::size_t i = 0; i < photographs.size(); ++i) {
      // Two different identifiers can share a hash; such candidates form groups of one in the loop
      // below and are dropped there.
      if (std::binary_search(shared.begin(), shared.end(),
                             hash(photographs[i].identifier))) {
        candidates.push_back(i);
      }
    }
  }
  // By identifier, then file order.
  std::stable_sort(
      candidates.begin(), candidates.end(), [&](std::size_t a, std::size_t b) {
        return photographs[a].identifier < photographs[b].identifier;
      });
  std::vector<RepeatedIdentifier> repeated;
  for (std::size_t i = 0; i < candidates.size();) {
    std::size_t j = i + 1;
    while (j < candidates.size() && photographs[candidates[j]].identifier ==
                                        photographs[candidates[i]].identifier) {
      ++j;
    }
    if (j - i > 1) {
      // Candidates were pushed in ascending index and the sort is stable, so candidates[i] is the
      // group's first photograph: identifiers a, b, a give {0, 2}.
      repeated.push_back({candidates[i], j - i});
    }
    i = j;
  }
  // Groups leave the loop in identifier order; sorting by first photograph gives file order.
  std::sort(repeated.begin(), repeated.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  return repeated;
}

}  // namespace

namespace {

// A sum of squares that stays finite: kept again scaled by 2^-600 for when
// the plain one overflows.
struct SquareSum {
  static constexpr double k_down = 0x1p-600;
  double plain = 0;
  double scaled = 0;
  // Each scaled square carries 2^-1200, so even a value near 1.8e308 adds only about 2e255; rms
  // undoes this with one factor of 2^-600 after the square root.
  void add(double v) {
    plain += v * v;
    scaled += (v * k_down) * (v * k_down);
  }
  double rms(std::size_t n) const {
    const auto count = static_cast<double>(n);
    return std::isfinite(plain) ? std::sqrt(plain / count)
                                : std::sqrt(scaled / count) / k_down;
  }
};

}  // namespace

ProjectStatistics compute_statistics(const ProjectView& view) {
  ProjectStatistics project;
  project.photographs = view.size();
  std::array<double, k_components> sum{};
  std::array<double, k_components> sum_of_squares{};
  // For the standard deviation, sums of the values less the first value:
  // sums of the values themselves would cancel when the spread is small.
  std::array<double, k_components> first{};
  std::array<double, k_components> shifted{};
  std::array<double, k_components> shifted_squares{};
  double shifted_products = 0;  // of dX and dY
  SquareSum kept_xy;
  SquareSum kept_z;
  for (std::size_t i = 0; i < view.size(); ++i) {
    const Photograph& photograph = view[i];
    project.repeated_in_block += photograph.repeated_line() ? 1 : 0;
    // A photograph missing either set adds to exactly one of eo_only, given_only and neither.
    if (!photograph.has_eo() || !photograph.has_given()) {
      project.eo_only += photograph.has_eo() ? 1 : 0;
      project.given_only += photograph.has_given() ? 1 : 0;
      project.neither +=
          !photograph.has_eo() && !photograph.has_given() ? 1 : 0;
      continue;
    }
    ++project.both;
    const std::optional<Differences> usable = view.used_differences(i);
    if (!usable) {
      ++project.unreadable;
      continue;
    }
    ++project.used;
    const Differences& d = *usable;
    // The kept sums take the photograph before the outlier test, so outliers count in them.
    kept_xy.add(d[d_xy]);
    kept_z.add(d[d_z]);
    if (view.outlier(i)) {
      ++project.outliers;
      continue;
    }
    for (std::size_t c = 0; c < k_components; ++c) {
      ComponentStatistics& statistics = project.components[c];
      sum[c] += d[c];
      sum_of_squares[c] += d[c] * d[c];
      // The strict comparison keeps the earliest photograph when later ones tie in size.
      if (statistics.n == 0 || std::abs(d[c]) > std::abs(statistics.max)) {
        statistics.max = d[c];
        statistics.max_at = i;
      }
      // The first counted value seeds `first`, so its own shift is 0.
      if (statistics.n++ == 0) {
        first[c] = d[c];
      }
      const double shift = d[c] - first[c];
      shifted[c] += shift;
      shifted_squares[c] += shift * shift;
    }
    shifted_products += (d[d_x] - first[d_x]) * (d[d_y] - first[d_y]);
  }
  // The guard prevents a division by zero when no photograph was used.
  if (project.used > 0) {
    project.kept_rms_dxy = kept_xy.rms(project.used);
    project.kept_rms_dz = kept_z.rms(project.used);
  }
  // Sums that overflow are taken again over the values scaled by a power of
  // two below 1 / max: exact, and then they cannot.
  std::array<double, k_components> scale;
  scale.fill(1);
  for (std::size_t c = 0; c < k_components; ++c) {
    if (std::isfinite(sum_of_squares[c]) && std::isfinite(sum[c]) &&
        std::isfinite(shifted_squares[c]) &&
        std::isfinite(shifted[c] * shifted[c])) {
      continue;
    }
    // With e = ilogb(|max|), |max| < 2^(e+1), so scaling by 2^-(e+1) is exact and puts every value
    // below 1: max 1.2e154 has e = 511 and scale 2^-512.
    scale[c] =
        std::ldexp(1.0, -(std::ilogb(std::abs(project.components[c].max)) + 1));
    sum[c] = sum_of_squares[c] = shifted[c] = shifted_squares[c] = 0;
    bool any = false;
    for (std::size_t i = 0; i < view.size(); ++i) {
      if (!view.counted(i)) {
        continue;
      }
      const double v = (*view.differences(i))[c] * scale[c];
      sum[c] += v;
      sum_of_squares[c] += v * v;
      // `first` is re-seeded with a scaled value, so the shifts match the scaled sums.
      if (!any) {
        any = true;
        first[c] = v;
      }
      shifted[c] += v - first[c];
      shifted_squares[c] += (v - first[c]) * (v - first[c]);
    }
  }
  // The products again with the values as scaled: the correlation is the
  // same at any scale.
  if (scale[d_x] != 1 || scale[d_y] != 1) {
    // If only one of dX and dY was rescaled, the other's `first` is still unscaled and matches its
    // unscaled values.
    shifted_products = 0;
    for (std::size_t i = 0; i < view.size(); ++i) {
      if (view.counted(i)) {
        const Differences d = *view.differences(i);
        shifted_products += (d[d_x] * scale[d_x] - first[d_x]) *
                            (d[d_y] * scale[d_y] - first[d_y]);
      }
    }
  }
  for (std::size_t c = 0; c < k_components; ++c) {
    ComponentStatistics& statistics = project.components[c];
    if (statistics.n > 0) {
      const auto n = static_cast<double>(statistics.n);
      // Dividing by the scale returns the statistics to the values' own unit.
      statistics.rms = std::sqrt(sum_of_squares[c] / n) / scale[c];
      statistics.mean = sum[c] / n / scale[c];
      if (statistics.n > 1) {
        // This is the corrected sum of squares; max clamps a small negative from rounding. For 0,
        // 8e153, 8e153: 128e306 - 256e306 / 3 gives 42.7e306, and dividing by 2 then taking the
        // root gives 4.6188e153.
        const double squares = shifted_squares[c] - shifted[c] * shifted[c] / n;
        statistics.std = std::sqrt(std::max(0.0, squares) / (n - 1)) / scale[c];
      }
    }
  }
  // Every counted photograph adds to each component, so the dX count also serves dY.
  if (const std::size_t n = project.components[d_x].n; n > 1) {
    const auto count = static_cast<double>(n);
    const auto spread = [&](std::size_t c) {
      return shifted_squares[c] - shifted[c] * shifted[c] / count;
    };
    const double xx = spread(d_x);
    const double yy = spread(d_y);
    // If either component does not vary, the correlation stays at 0.
    if (xx > 0 && yy > 0) {
      const double xy = shifted_products - shifted[d_x] * shifted[d_y] / count;
      // Clamping keeps rounding from pushing the ratio past ±1.
      project.correlation_xy =
          std::clamp(xy / std::sqrt(xx) / std::sqrt(yy), -1.0, 1.0);
    }
  }
  project.repeated_identifiers = find_repeated_identifiers(view.photographs());
  return project;
}

std::vector<Unreadable> find_unreadable(const ProjectView& view,
                                        std::size_t count) {
  std::vector<Unreadable> found;
  // Bit v is set for each unreadable (NaN) value v.
  const auto unread = [](const OrientationValues& set) {
    unsigned bits = 0;
    for (std::size_t v = 0; v < set.value.size(); ++v) {
      bits |= std::isnan(set.value[v]) ? 1U << v : 0;
    }
    return bits;
  };
  // The loop ends as soon as `count` are found; a count of 0 returns an empty list.
  for (std::size_t i = 0; found.size() < count && i < view.size(); ++i) {
    const Photograph& p = view[i];
    if (!p.has_eo() || !p.has_given()) {
      continue;
    }
    // Overflow is checked only when every value reads, so `overflowing` stays 0 otherwise.
    Unreadable u{i, unread(p.eo), unread(p.given), 0};
    if (u.eo == 0 && u.given == 0) {
      // Readable, in the positions' own unit.
      u.overflowing = overflowing(*differences(p, view.half()));
    }
    if (u.eo != 0 || u.given != 0 || u.overflowing != 0) {
      found.push_back(u);
    }
  }
  return found;
}

}  // namespace photo2eo
