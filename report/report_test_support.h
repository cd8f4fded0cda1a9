#pragma once

// What the report's unit tests share.

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "report/analysis/analysis.h"
#include "report/model/collector.h"
#include "report/outputs/csv.h"
#include "report/outputs/page.h"
#include "report/outputs/summary.h"

namespace photo2eo {

// The photographs of a project given as text, read through a buffer of
// `buffer_size` bytes.
inline Photographs collect(
    const std::string& photo,
    std::size_t buffer_size = LineReader::k_default_capacity) {
  std::istringstream input(photo);
  PhotographCollector collector;
  BlockScanner<PhotographCollector> scanner(collector,
                                            PhotographCollector::options());
  EXPECT_EQ(ScanResult::completed, scanner.scan(input, buffer_size));
  return collector.take();
}

// A photograph with both sets: GIVEN at the origin, EO at (dx, dy, dz),
// angles given and eo.
inline std::string photograph_block(const std::string& id, double dx, double dy,
                                    double dz, double kappa_given = 0,
                                    double kappa_eo = 0) {
  std::ostringstream text;
  text.precision(17);
  text << "begin photo_parameters " << id << "\n GIVEN_parameters 0 0 0 0 0 "
       << kappa_given << "\n EO_parameters " << dx << ' ' << dy << ' ' << dz
       << " 0 0 " << kappa_eo << "\nend photo_parameters\n";
  return text.str();
}

// A project read and analysed, with the view its writers take. It stays
// where it was made: the view borrows its photographs.
struct Analysed {
  explicit Analysed(const std::string& photo, const ViewSettings& settings = {})
      : photographs(collect(photo)),
        view(photographs, settings),
        analysis(analyse(view)) {}
  Analysed(const Analysed&) = delete;
  Analysed& operator=(const Analysed&) = delete;

  std::string summary() const {
    std::ostringstream out;
    write_summary(out, view, analysis);
    return out.str();
  }
  std::string page() const {
    std::ostringstream out;
    write_page(out, view, analysis, {});
    return out.str();
  }
  std::string csv() const {
    std::ostringstream out;
    write_csv(out, view, analysis);
    return out.str();
  }
  // The photographs marked as outliers, in file order.
  std::vector<std::size_t> outliers() const {
    std::vector<std::size_t> found;
    for (std::size_t i = 0; i < view.size(); ++i) {
      if (view.outlier(i)) {
        found.push_back(i);
      }
    }
    return found;
  }

  Photographs photographs;
  ProjectView view;
  Analysis analysis;
};

// One photograph of a simulated flight: GIVEN where it was flown, EO where
// the adjustment put it (GIVEN plus the differences), or all zeros.
struct FlownPhotograph {
  double e = 0, n = 0, kappa = 0;
  double de = 0, dn = 0, dz = 0;
  bool zero_eo = false;
};

// A project as photographs; text() writes it as photo2eo's input.
struct FlownProject {
  std::vector<FlownPhotograph> photographs;

  void add(double e, double n, double kappa, double de, double dn, double dz) {
    photographs.push_back({e, n, kappa, de, dn, dz, false});
  }
  std::string text() const {
    std::ostringstream block;
    block.precision(17);
    for (std::size_t k = 0; k < photographs.size(); ++k) {
      const FlownPhotograph& p = photographs[k];
      block << "begin photo_parameters p" << k << "\n GIVEN_parameters " << p.e
            << ' ' << p.n << " 1000 0 0 " << p.kappa << "\n EO_parameters ";
      if (p.zero_eo) {
        block << "0 0 0 0 0 0";
      } else {
        block << p.e + p.de << ' ' << p.n + p.dn << ' ' << 1000 + p.dz
              << " 0 0 " << p.kappa;
      }
      block << "\nend photo_parameters\n";
    }
    return block.str();
  }
};

// Systematic terms and noise put into the EO positions: EO - GIVEN =
// shift + along * u + cross * r + noise, r to the right of the direction u.
struct Truth {
  double shift_e = 0, shift_n = 0, shift_z = 0, along = 0, cross = 0;
  double noise = 0.02;     // in dE and in dN
  double noise_z = 0.02;   // in dZ
  double line_offset = 0;  // a random shift of each line's own
};

// Every term of `s` is available, within three standard errors of the
// truth, and a finding.
inline void expect_terms_found(const Systematic& s, const Truth& truth) {
  const struct {
    const char* name;
    const Estimate& estimate;
    double truth;
  } terms[] = {{"shift E", s.shift_e, truth.shift_e},
               {"shift N", s.shift_n, truth.shift_n},
               {"shift Z", s.shift_z, truth.shift_z},
               {"along", s.along, truth.along},
               {"cross", s.cross, truth.cross}};
  for (const auto& term : terms) {
    SCOPED_TRACE(term.name);
    ASSERT_TRUE(term.estimate.available);
    EXPECT_GT(term.estimate.error, 0);
    EXPECT_LE(std::abs(term.estimate.value - term.truth),
              3 * term.estimate.error);
    EXPECT_TRUE(term.estimate.finding);
    EXPECT_LT(term.estimate.p, k_finding_level);
  }
}

// `lines` lines of `photographs` each, 100 apart along and 300 apart across,
// flown east and west in turn (or all east); `turn` adds a photograph in each
// turn.
inline FlownProject serpentine(int lines, int photographs, const Truth& truth,
                               bool alternate = true, bool turn = false,
                               unsigned seed = 1) {
  std::mt19937 random(seed);
  std::normal_distribution<double> noise(0, truth.noise);
  std::normal_distribution<double> noise_z(0, truth.noise_z);
  // (drawn from only when there are offsets: a deviation must be positive)
  std::normal_distribution<double> offset(
      0, truth.line_offset > 0 ? truth.line_offset : 1);
  FlownProject p;
  for (int l = 0; l < lines; ++l) {
    const bool east = !alternate || l % 2 == 0;
    const double u_e = east ? 1 : -1;
    const double line_e = truth.line_offset > 0 ? offset(random) : 0;
    const double line_n = truth.line_offset > 0 ? offset(random) : 0;
    for (int k = 0; k < photographs; ++k) {
      const double e = east ? 100.0 * k : 100.0 * (photographs - 1 - k);
      const double n = 300.0 * l;
      // r = (u_N, -u_E) = (0, -u_E)
      p.add(500000 + e, 5600000 + n, east ? 90 : 270,
            truth.shift_e + truth.along * u_e + line_e + noise(random),
            truth.shift_n - truth.cross * u_e + line_n + noise(random),
            truth.shift_z + noise_z(random));
    }
    if (turn && l + 1 < lines) {
      const double e = east ? 100.0 * photographs : -100;
      p.add(500000 + e, 5600000 + 300.0 * l + 150, 0, 0, 0, 0);
    }
  }
  return p;
}

}  // namespace photo2eo
