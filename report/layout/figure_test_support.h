#pragma once

#include <algorithm>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "report/layout/figure_layout.h"
#include "report/report_test_support.h"

// Projects written photograph by photograph, and their figures, for the
// tests of the areas and of the figure's layout.

namespace photo2eo {

// The row of the k-th photograph of a block `columns` wide.
inline double row(int k, int columns) {
  const int whole_rows = k / columns;
  return whole_rows;
}

inline std::string name(char prefix, int k) {
  std::string text(1, prefix);
  text += std::to_string(k);
  return text;
}

struct Project {
  std::string text;
  void add(const std::string& id, double e, double n, double de, double dn,
           double dz) {
    std::ostringstream block;
    block.precision(17);
    block << "begin photo_parameters " << id << "\n GIVEN_parameters " << e
          << ' ' << n << " 1500 0 0 0\n EO_parameters " << e + de << ' '
          << n + dn << ' ' << 1500 + dz << " 0 0 0\nend photo_parameters\n";
    text += block.str();
  }
  void add_eo(const std::string& id, double e, double n) {
    std::ostringstream block;
    block.precision(17);
    block << "begin photo_parameters " << id << "\n EO_parameters " << e << ' '
          << n << " 1500 0 0 0\nend photo_parameters\n";
    text += block.str();
  }
};

// A project analysed and its figure laid out.
struct Figure : Analysed {
  explicit Figure(const Project& project, AngleUnit unit = AngleUnit::deg)
      : Analysed(project.text, {unit}),
        layout(lay_out_figure(view, analysis)) {}
  FigureLayout layout;
};

inline std::vector<Mark> dots(const FigureLayout& layout, bool marked) {
  std::vector<Mark> found;
  std::copy_if(layout.marks.begin(), layout.marks.end(),
               std::back_inserter(found),
               [&](const Mark& d) { return d.marked == marked; });
  return found;
}

}  // namespace photo2eo
