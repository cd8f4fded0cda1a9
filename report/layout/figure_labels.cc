#include "report/layout/figure_labels.h"

#include <cmath>
#include <string>

#include "report/layout/text_boxes.h"

namespace photo2eo {

std::vector<LineRun> flight_line_runs(const std::vector<Panel>& panels,
                                      const std::vector<Mark>& marks) {
  std::vector<LineRun> runs;
  std::uint32_t current = 0;
  std::size_t panel = 0;
  std::size_t k = 0;
  for (; k < marks.size(); ++k) {
    const Mark& mark = marks[k];
    if (mark.marked) {
      break;  // the marks that set the frame come first
    }
    const std::uint32_t line =
        mark.count == 1 || panels[mark.panel].marks == Marks::line_means
            ? mark.line
            : 0;
    if (line != current || mark.panel != panel) {
      if (current != 0) {
        runs.back().end = k;
      }
      current = line;
      panel = mark.panel;
      if (line != 0) {
        runs.push_back({k, k});
      }
    }
  }
  if (current != 0) {
    runs.back().end = k;
  }
  return runs;
}

LineNumbers number_lines(const std::vector<Mark>& marks,
                         const std::vector<LineRun>& runs, double width,
                         double height) {
  LineNumbers result;
  const auto number = [&](const LineRun& run) {
    const Mark& m = marks[run.first];
    return LineNumber{m.x - 6, m.y - 6, m.line, m.panel};
  };
  for (const std::uint32_t step : {1U, 2U, 5U, 10U, 20U, 50U, 100U, 200U, 500U,
                                   1000U, 2000U, 5000U, 10000U}) {
    result.step = step;
    TextBoxes alone(width, height);
    std::size_t tried = 0;
    std::size_t clear = 0;
    for (const LineRun& run : runs) {
      const LineNumber n = number(run);
      if (n.line % step != 0) {
        continue;
      }
      ++tried;
      const TextBox b = text_box(n.x, n.y, std::to_string(n.line),
                                 k_line_number_size, Anchor::end);
      if (alone.free(b)) {
        ++clear;
        alone.take(b);
      }
    }
    if (clear * 10 >= tried * 9) {
      break;
    }
  }
  for (const LineRun& run : runs) {
    const LineNumber n = number(run);
    if (n.line % result.step == 0) {
      result.numbers.push_back(n);
    }
  }
  return result;
}

void MarkLabels::add(std::size_t panel, double x, double y, std::size_t mark) {
  constexpr double k_group = 24;  // px: named marks closer share a label
  const auto key =
      static_cast<std::uint64_t>(panel) << 48 |
      static_cast<std::uint64_t>(std::floor(clamp_pixels(x) / k_group) + 1e5)
          << 24 |
      static_cast<std::uint64_t>(std::floor(clamp_pixels(y) / k_group) + 1e5);
  const auto [found, added] = label_of_.emplace(key, shared_by_.size());
  if (added) {
    labels_.push_back({mark, {}});
    shared_by_.push_back(1);
  } else {
    ++shared_by_[found->second];
  }
}

std::vector<MarkLabel> MarkLabels::finish(const ProjectView& view,
                                          const std::vector<Mark>& marks) {
  for (std::size_t k = 0; k < labels_.size(); ++k) {
    MarkLabel& label = labels_[k];
    label.text = shared_by_[k] == 1
                     ? short_name(view[marks[label.mark].first].identifier)
                     : std::to_string(shared_by_[k]) + " photographs";
  }
  return std::move(labels_);
}

}  // namespace photo2eo
