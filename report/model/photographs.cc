#include "report/model/photographs.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace photo2eo {

Photograph& Photographs::add() {
  if (size_ % k_chunk == 0) {
    records_.emplace_back().reserve(k_chunk);
  }
  ++size_;
  Photograph& photograph = records_.back().emplace_back();
  photograph.identifier = {
      text_.empty() ? nullptr : text_.back().get() + text_used_, 0};
  return photograph;
}

void Photographs::append_identifier(std::string_view piece) {
  if (piece.empty()) {
    return;
  }
  std::string_view& identifier = back().identifier;
  if (text_used_ + piece.size() > text_size_) {
    // A new block, with room for the identifier so far and this piece; a
    // block that held nothing but this identifier is given back.
    const std::size_t needed = identifier.size() + piece.size();
    // A long identifier grows by a quarter at a time: while it moves, the
    // old and the new block are both held.
    const std::size_t block_size = std::max(k_text_block, needed + needed / 4);
    auto block = std::make_unique_for_overwrite<char[]>(block_size);
    if (!identifier.empty()) {
      std::memcpy(block.get(), identifier.data(), identifier.size());
    }
    const bool alone =
        !text_.empty() && identifier.data() == text_.back().get();
    if (alone) {
      text_.back() = std::move(block);
    } else {
      text_.push_back(std::move(block));
    }
    text_size_ = block_size;
    text_used_ = identifier.size();
    identifier = {text_.back().get(), identifier.size()};
  }
  std::memcpy(text_.back().get() + text_used_, piece.data(), piece.size());
  text_used_ += piece.size();
  identifier = {identifier.data(), identifier.size() + piece.size()};
}

namespace {

constexpr std::array<double, Photographs::k_max_decimals + 1> k_powers = {
    1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12};

// A whole number but for the rounding of reading and scaling it. (A cast,
// not std::round: this runs for every value read.)
bool whole(double y) {
  const double size = std::abs(y);
  if (!(size < 0x1p52)) {
    return true;  // no fraction left
  }
  const double fraction =
      size - static_cast<double>(static_cast<std::int64_t>(size));
  const double tolerance = 1e-15 * size + 1e-12;
  return fraction <= tolerance || 1 - fraction <= tolerance;
}

}  // namespace

void Photographs::note_decimals(const OrientationValues& values) {
  for (std::size_t k = 0; k < 3; ++k) {
    const double x = values.value[k];
    // Most values need no more decimals than those before them: one test.
    // NaN and infinities count as whole: they tell no decimals.
    while (decimals_ < k_max_decimals &&
           !whole(x * k_powers[static_cast<std::size_t>(decimals_)])) {
      ++decimals_;
    }
  }
}

double Photographs::finest_step() const {
  return 1 / k_powers[static_cast<std::size_t>(decimals_)];
}

}  // namespace photo2eo
