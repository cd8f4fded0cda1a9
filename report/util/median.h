#pragma once

#include <algorithm>
#include <cstddef>
#include <span>

namespace photo2eo {

// The median of `values` (not empty), which it reorders: the lower middle
// one for an even count.
inline double lower_median(std::span<double> values) {
  const auto mid =
      values.begin() + static_cast<std::ptrdiff_t>((values.size() - 1) / 2);
  std::nth_element(values.begin(), mid, values.end());
  return *mid;
}

}  // namespace photo2eo
