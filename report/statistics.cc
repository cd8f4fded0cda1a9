/*
 * Turns each photograph's EO and GIVEN sets into differences and gathers them into a Summary:
 * counts by which sets are present, per-component RMS, mean, signed maximum and standard
 * deviation, leave-one-out outliers, and identifiers borne by more than one photograph. summarize
 * makes one pass over the photographs, using complete_differences to decide which are used. A
 * second pass runs only for a component whose sums overflow. Angle differences are wrapped with
 * the half circle of the unit. Summary.complete and Summary.outliers index into the same
 * Photographs that were summarized.
 */
#include "report/statistics.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <numbers>

#include "extract/record_writer.h"
#include "report/round_numbers.h"

namespace photo2eo {

// A deg unit, and any value outside the enum, both fall through to 180.
double half_circle(AngleUnit unit) {
  switch (unit) {
    case AngleUnit::gon:
      return 200;
    case AngleUnit::rad:
      return std::numbers::pi;
    case AngleUnit::deg:
      break;
  }
  return 180;
}

// Example with half 180: 190 gives fmod(370, 360) = 10, less 180, so -170; -190 gives fmod(-10,
// 360) = -10, raised to 350, less 180, so 170. NaN fails the range test, and fmod keeps it NaN.
double wrap_angle(double difference, double half) {
  // Mostly there already; returned as it is, with no rounding on the way.
  if (difference >= -half && difference < half) {
    return difference;
  }
  const double circle = 2 * half;
  double wrapped = std::fmod(difference + half, circle);
  // fmod keeps the sign of its first argument, so a negative result needs one circle added to land
  // in [0, circle).
  if (wrapped < 0) {
    wrapped += circle;
  }
  // fmod is exact, but adding half first may round up to a whole circle.
  if (wrapped >= circle) {
    wrapped -= circle;
  }
  return wrapped - half;
}

bool all_readable(const Photograph& photograph) {
  // All twelve looked at, without a branch each.
  bool unreadable = false;
  // Six values per set, read from both eo and given regardless of has_eo or has_given.
  for (std::size_t v = 0; v < 6; ++v) {
    unreadable |= std::isnan(photograph.eo.value[v]);
    unreadable |= std::isnan(photograph.given.value[v]);
  }
  return !unreadable;
}

std::optional<Differences> differences(const Photograph& photograph,
                                       double half) {
  // Only a missing set gives nullopt; unreadable values pass through as NaN differences.
  if (!photograph.has_eo() || !photograph.has_given()) {
    return std::nullopt;
  }
  const auto& eo = photograph.eo.value;
  const auto& given = photograph.given.value;
  Differences d{};
  // Positions 0 to 2 of each set are lengths and 3 to 5 are angles, so i fills dX with domega, dY
  // with dphi, and dZ with dkappa.
  for (std::size_t i = 0; i < 3; ++i) {
    d[d_x + i] = eo[i] - given[i];
    d[d_omega + i] = wrap_angle(eo[3 + i] - given[3 + i], half);
  }
  // hypot only where the squares overflow: it is several times slower.
  const double xy = d[d_x] * d[d_x] + d[d_y] * d[d_y];
  const double xyz = xy + d[d_z] * d[d_z];
  // A NaN difference also fails isfinite and takes the hypot path.
  d[d_xy] = std::isfinite(xy) ? std::sqrt(xy) : std::hypot(d[d_x], d[d_y]);
  d[d_xyz] =
      std::isfinite(xyz) ? std::sqrt(xyz) : std::hypot(d[d_x], d[d_y], d[d_z]);
  return d;
}

// Example: dX = 1e200 squares to infinity and sets bit 0; a NaN component also sets its bit.
unsigned overflowing(const Differences& d) {
  unsigned bits = 0;
  for (std::size_t c = 0; c < k_components; ++c) {
    if (!std::isfinite(d[c] * d[c])) {
      bits |= 1U << c;
    }
  }
  return bits;
}

std::optional<Differences> complete_differences(const Photograph& photograph,
                                                double half) {
  // These checks ensure that differences returns a value when it is dereferenced below.
  if (!photograph.has_eo() || !photograph.has_given() ||
      !all_readable(photograph)) {
    return std::nullopt;
  }
  const Differences d = *differences(photograph, half);
  // The square of dXYZ is the sum of the others' squares but the angles'.
  if (std::isfinite(d[d_xyz] * d[d_xyz]) && std::isfinite(d[d_omega]) &&
      std::isfinite(d[d_phi]) && std::isfinite(d[d_kappa])) {
    return d;
  }
  return std::nullopt;
}

namespace {

// Identifiers borne by more than one photograph, each listed at its first
// photograph. Only identifiers whose hash occurs twice are compared.
std::vector<RepeatedIdentifier> find_repeated_identifiers(
    const Photographs& photographs) {
  // Hashing first means only photographs whose hash is shared are compared by their strings; with
  // no repeats, no string comparison happens.
  const std::hash<std::string_view> hash;
  std::vector<std::uint64_t> hashes;
  hashes.reserve(photographs.size());
  for (std::size_t i = 0; i < photographs.size(); ++i) {
    hashes.push_back(hash(photographs[i].identifier));
  }
  std::sort(hashes.begin(), hashes.end());
  std::vector<std::uint64_t> shared;
  // Each shared hash is kept once, however many photographs bear it, so shared stays sorted and
  // unique for binary_search.
  for (std::size_t i = 1; i < hashes.size(); ++i) {
    if (hashes[i] == hashes[i - 1] &&
        (shared.empty() || shared.back() != hashes[i])) {
      shared.push_back(hashes[i]);
    }
  }
  // Releases the hash array's memory before the candidates are built.
  std::vector<std::uint64_t>().swap(hashes);

  std::vector<std::size_t> candidates;
  if (!shared.empty()) {
    for (std::size_t i = 0; i < photographs.size(); ++i) {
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
  // Because stable_sort keeps equal identifiers in file order, candidates[i] is the first
  // photograph of its run. A run of one is a hash shared by different identifiers and is dropped.
  for (std::size_t i = 0; i < candidates.size();) {
    std::size_t j = i + 1;
    while (j < candidates.size() && photographs[candidates[j]].identifier ==
                                        photographs[candidates[i]].identifier) {
      ++j;
    }
    if (j - i > 1) {
      repeated.push_back({candidates[i], j - i});
    }
    i = j;
  }
  // Groups come out in identifier order; sorting by first puts them in the file order of their
  // first photograph.
  std::sort(repeated.begin(), repeated.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  return repeated;
}

}  // namespace

// Components from d_omega on are the angles, so only they get six decimals, and only in radians.
int statistic_decimals(Component component, AngleUnit unit) {
  return component >= d_omega && unit == AngleUnit::rad ? 6 : 4;
}

std::string format_statistic(double value, Component component,
                             AngleUnit unit) {
  std::array<char, k_max_value_length> text;
  // write_fixed returns the end of what it wrote, and the string is built from that range.
  char* end = drop_negative_zero(
      text.data(),
      write_fixed(text.data(), value, statistic_decimals(component, unit)));
  return {text.data(), static_cast<std::size_t>(end - text.data())};
}

std::array<CountRow, k_count_rows> count_rows(const Summary& summary) {
  return {{{"photographs", summary.photographs},
           {"with EO and GIVEN", summary.both},
           {"EO only", summary.eo_only},
           {"GIVEN only", summary.given_only},
           {"neither", summary.neither},
           {"used in statistics", summary.used},
           {"unreadable values", summary.unreadable},
           {"repeated in a block", summary.repeated_in_block},
           {"repeated identifiers", summary.repeated_identifiers.size()}}};
}

Summary summarize(const Photographs& photographs, AngleUnit unit,
                  double outlier_factor) {
  const double half = half_circle(unit);
  Summary summary;
  summary.photographs = photographs.size();
  // complete is sized up front, so every index, used or not, has an entry.
  summary.complete.assign(photographs.size(), false);
  std::array<double, k_components> sum{};
  std::array<double, k_components> sum_of_squares{};
  // For the standard deviation, sums of the values less the first value:
  // sums of the values themselves would cancel when the spread is small.
  std::array<double, k_components> first{};
  std::array<double, k_components> shifted{};
  std::array<double, k_components> shifted_squares{};
  // What the outlier test needs of each photograph used, kept from this pass.
  struct Used {
    std::size_t index;
    double xy;
    double z;
  };
  std::vector<Used> used;
  for (std::size_t i = 0; i < photographs.size(); ++i) {
    const Photograph& photograph = photographs[i];
    // Counted for every photograph, whatever sets it has.
    summary.repeated_in_block += photograph.repeated_line() ? 1 : 0;
    // A photograph with one set or none is counted in exactly one of eo_only, given_only or
    // neither, then skipped.
    if (!photograph.has_eo() || !photograph.has_given()) {
      summary.eo_only += photograph.has_eo() ? 1 : 0;
      summary.given_only += photograph.has_given() ? 1 : 0;
      summary.neither +=
          !photograph.has_eo() && !photograph.has_given() ? 1 : 0;
      continue;
    }
    ++summary.both;
    const std::optional<Differences> usable =
        complete_differences(photograph, half);
    // Both sets are present, but some value is unreadable or some difference is not finite.
    if (!usable) {
      ++summary.unreadable;
      continue;
    }
    ++summary.used;
    summary.complete[i] = true;
    const Differences& d = *usable;
    // used is filled in file order, which makes outliers come out in file order too.
    used.push_back({i, d[d_xy], d[d_z]});
    for (std::size_t c = 0; c < k_components; ++c) {
      ComponentStatistics& statistics = summary.components[c];
      sum[c] += d[c];
      sum_of_squares[c] += d[c] * d[c];
      // Strict > keeps the first photograph in file order when sizes tie, and max keeps its sign.
      if (statistics.n == 0 || std::abs(d[c]) > std::abs(statistics.max)) {
        statistics.max = d[c];
        statistics.at = i;
      }
      // n counts up here, so the first value used becomes the shift base first[c].
      if (statistics.n++ == 0) {
        first[c] = d[c];
      }
      // Example: dX values 10.001 and 10.003 give shifts 0 and 0.002, so the sums stay small, and
      // std below is sqrt((0.000004 - 0.000004 / 2) / 1), about 0.001414.
      const double shift = d[c] - first[c];
      shifted[c] += shift;
      shifted_squares[c] += shift * shift;
    }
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
    // When ilogb(|max|) = e, the scale is 2^-(e+1), so every scaled value is below 1 in size and a
    // sum of n squares stays within n. Example: max 1e300 has e = 996 and scale 2^-997, scaling it
    // to about 0.75.
    scale[c] =
        std::ldexp(1.0, -(std::ilogb(std::abs(summary.components[c].max)) + 1));
    // n, max and at from the first pass stay as they are; only the four sums are taken again, over
    // the photographs complete_differences accepts, which are the ones used.
    sum[c] = sum_of_squares[c] = shifted[c] = shifted_squares[c] = 0;
    bool any = false;
    for (std::size_t i = 0; i < photographs.size(); ++i) {
      // complete_differences is computed again for each photograph, not kept from the first pass.
      if (const auto d = complete_differences(photographs[i], half)) {
        const double v = (*d)[c] * scale[c];
        sum[c] += v;
        sum_of_squares[c] += v * v;
        if (!any) {
          any = true;
          first[c] = v;
        }
        shifted[c] += v - first[c];
        shifted_squares[c] += (v - first[c]) * (v - first[c]);
      }
    }
  }
  for (std::size_t c = 0; c < k_components; ++c) {
    ComponentStatistics& statistics = summary.components[c];
    if (statistics.n > 0) {
      const auto n = static_cast<double>(statistics.n);
      // Dividing by scale undoes the scaling; scale is 1 for every component that did not
      // overflow.
      statistics.rms = std::sqrt(sum_of_squares[c] / n) / scale[c];
      statistics.mean = sum[c] / n / scale[c];
      if (statistics.n > 1) {
        // Rounding can make this slightly negative for near-equal values; the max clamps it to
        // zero.
        const double squares = shifted_squares[c] - shifted[c] * shifted[c] / n;
        statistics.std = std::sqrt(std::max(0.0, squares) / (n - 1)) / scale[c];
      }
    }
  }

  // Leave one out: a blunder must not raise the RMS it is measured against.
  if (summary.used > 1) {
    const auto others = static_cast<double>(summary.used - 1);
    // sum_of_squares holds scaled squares, so d is scaled before its own square is taken away, and
    // the result is unscaled. Example with factor 3: if the other photographs' RMS dXY is 0.05, a
    // dXY of 0.2 exceeds 0.15 and marks the photograph.
    const auto rms_of_others = [&](Component c, double d) {
      const double v = d * scale[c];
      return std::sqrt(std::max(0.0, sum_of_squares[c] - v * v) / others) /
             scale[c];
    };
    for (const Used& u : used) {
      // dXY is a length and is never negative, so only dZ needs abs.
      if (u.xy > outlier_factor * rms_of_others(d_xy, u.xy) ||
          std::abs(u.z) > outlier_factor * rms_of_others(d_z, u.z)) {
        summary.outliers.push_back(u.index);
      }
    }
  }
  // Frees the per-photograph records before the identifier search allocates its own.
  std::vector<Used>().swap(used);
  summary.repeated_identifiers = find_repeated_identifiers(photographs);
  return summary;
}

}  // namespace photo2eo
