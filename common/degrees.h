#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/units.h"

namespace photo2eo {

// Positions that are most likely longitude and latitude in degrees: every
// one within +-180 and +-90, and either all of them within less than 1 unit
// east and north or the horizontal differences (EO less GIVEN) a thousand
// times smaller than the heights'. Fed one position at a time, so that a
// program that streams the project can ask it too.
class DegreeTest {
 public:
  // Takes a readable position; a position beyond +-180 or +-90 settles it.
  void add(EastNorth at) {
    if (std::abs(at.e) > 180 || std::abs(at.n) > 90) {
      within_ = false;
    }
    low_e_ = std::min(low_e_, at.e);
    high_e_ = std::max(high_e_, at.e);
    low_n_ = std::min(low_n_, at.n);
    high_n_ = std::max(high_n_, at.n);
  }
  // Whether every position so far could be degrees: only then are the
  // differences worth keeping for verdict().
  bool possible() const { return within_; }
  // Positions taken, every one within +-180 and +-90 and all of them within
  // less than 1 unit east and north: degrees, whatever the differences say.
  bool narrow() const {
    return within_ && low_e_ <= high_e_ && high_e_ - low_e_ < 1 &&
           high_n_ - low_n_ < 1;
  }
  // The answer, from the lower medians of |dXY| and |dZ| of the photographs
  // with both positions; without such a photograph there is no difference
  // to go by, and no answer but no.
  bool verdict(double median_horizontal, double median_height,
               bool any_difference) const {
    if (!within_ || !any_difference) {
      return false;
    }
    return narrow() || median_horizontal < median_height / 1000;
  }

 private:
  static constexpr double k_unbounded = std::numeric_limits<double>::infinity();
  bool within_ = true;
  double low_e_ = k_unbounded;
  double high_e_ = -k_unbounded;
  double low_n_ = k_unbounded;
  double high_n_ = -k_unbounded;
};

}  // namespace photo2eo
