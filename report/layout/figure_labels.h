#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "report/layout/figure_layout.h"
#include "report/model/project_view.h"

namespace photo2eo {

// The figure's words and lines drawn over its marks: the flight lines' runs,
// their numbers and the labels of the ringed marks.

// The runs of marks each flight line is drawn through: a mark of a line
// where it is one photograph or a line's mean, not a cell's. Reads the marks
// that set the frames, which come first.
std::vector<LineRun> flight_line_runs(const std::vector<Panel>& panels,
                                      const std::vector<Mark>& marks);

struct LineNumbers {
  std::uint32_t step = 1;
  std::vector<LineNumber> numbers;
};

// Every step-th line's number, the step the least at which nine in ten of
// them stand clear of each other on a figure `width` by `height`.
LineNumbers number_lines(const std::vector<Mark>& marks,
                         const std::vector<LineRun>& runs, double width,
                         double height);

// Gathers the named marks of each panel that stand close together under one
// label, as they are placed.
class MarkLabels {
 public:
  // Mark `mark` of panel `panel` at (x, y) is named.
  void add(std::size_t panel, double x, double y, std::size_t mark);
  // The labels, in the order of their first marks: a name, or a count.
  std::vector<MarkLabel> finish(const ProjectView& view,
                                const std::vector<Mark>& marks);

 private:
  std::unordered_map<std::uint64_t, std::size_t> label_of_;
  std::vector<MarkLabel> labels_;
  std::vector<std::size_t> shared_by_;  // of each label, how many marks
};

}  // namespace photo2eo
