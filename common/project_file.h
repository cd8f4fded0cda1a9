#pragma once

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "extract/block_scanner.h"

namespace photo2eo {

// Reads the project file `photo` to its end into `handler`; false with
// `error` set ("cannot read PHOTO: why") when it cannot be opened or read.
template <ScanHandler Handler>
bool scan_project_file(const std::string& photo, Handler& handler,
                       ScanOptions options, std::string& error) {
  const auto failed = [&](int reason) {
    error = "cannot read " + photo + ": " + std::strerror(reason);
    return false;
  };
  std::error_code code;
  if (std::filesystem::is_directory(photo, code)) {
    return failed(EISDIR);
  }
  std::ifstream input(photo, std::ios::binary);
  if (!input.is_open()) {
    return failed(errno);
  }
  BlockScanner<Handler> scanner(handler, options);
  if (scanner.scan(input) == ScanResult::read_error) {
    return failed(errno);
  }
  return true;
}

}  // namespace photo2eo
