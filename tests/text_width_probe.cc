// Prints the width photo2eo-report allows each text on its figures, for
// tests/report_browser_test.py to hold against what Chromium draws: reads
// lines "SIZE BOLD TEXT" (BOLD 0 or 1) and writes one width a line.

#include <cstdio>
#include <iostream>
#include <string>

#include "report/layout/text_boxes.h"

int main() {
  std::string line;
  while (std::getline(std::cin, line)) {
    const std::size_t first = line.find(' ');
    const std::size_t second = line.find(' ', first + 1);
    if (first == std::string::npos || second == std::string::npos) {
      std::cerr << "expected SIZE BOLD TEXT: " << line << '\n';
      return 2;
    }
    const double size = std::stod(line.substr(0, first));
    const bool bold = line.substr(first + 1, second - first - 1) == "1";
    std::printf("%.3f\n",
                photo2eo::text_width(std::string_view(line).substr(second + 1),
                                     size, bold));
  }
  return 0;
}
