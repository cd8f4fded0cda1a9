#include "report/photographs.h"

#include <algorithm>
#include <cstring>

namespace photo2eo {

Photograph& Photographs::add() {
  if (size_ % k_chunk == 0) {
    // The values are left as they are: a record's values are read only once
    // its set is there.
    records_.push_back(std::make_unique_for_overwrite<Photograph[]>(k_chunk));
  }
  ++size_;
  Photograph& photograph = back();
  photograph.eo_lines = photograph.given_lines = 0;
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

}  // namespace photo2eo
