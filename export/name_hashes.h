#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace photo2eo {

// The hash of every image name written, eight bytes a photograph: kept in
// chunks that never move (growing copies nothing), each sorted once full,
// so that repeated hashes are found by merging the chunks.
class NameHashes {
 public:
  void add(std::uint64_t hash);
  std::size_t size() const { return size_; }

  struct Repeats {
    std::size_t count = 0;  // hashes that came more than once
    // The smallest of them above `after`, at most `limit`, in order.
    std::vector<std::uint64_t> first;
  };
  // The hashes that came more than once.
  Repeats repeated(std::optional<std::uint64_t> after, std::size_t limit);

 private:
  static constexpr std::size_t k_chunk = 65536;  // 512 KiB
  void sort_last();

  std::vector<std::unique_ptr<std::uint64_t[]>> chunks_;
  std::size_t size_ = 0;
};

}  // namespace photo2eo
