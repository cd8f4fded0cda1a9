#pragma once

// What the report's unit tests share.

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "report/collector.h"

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

}  // namespace photo2eo
