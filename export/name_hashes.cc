/*
 * Holds name hashes in fixed-size chunks and finds repeats with a k-way merge: add() sorts a chunk
 * as soon as the next one is opened, and repeated() sorts the part-filled last chunk, then pops
 * hashes in ascending order from a min-heap holding one cursor per chunk.
 */
#include "export/name_hashes.h"

#include <algorithm>
#include <functional>
#include <queue>
#include <utility>

namespace photo2eo {

void NameHashes::add(std::uint64_t hash) {
  // This also holds when size_ is 0; then chunks_ is empty and sort_last() does nothing. The new
  // chunk is left uninitialised, and only the first size_ % k_chunk slots of the last chunk are
  // ever read.
  if (size_ % k_chunk == 0) {
    sort_last();
    chunks_.push_back(std::make_unique_for_overwrite<std::uint64_t[]>(k_chunk));
  }
  chunks_.back()[size_ % k_chunk] = hash;
  ++size_;
}

void NameHashes::sort_last() {
  // Sorted once full, and again whenever hashes were added since: a sort of
  // sorted hashes costs little.
  if (!chunks_.empty()) {
    const std::size_t last = chunks_.size() - 1;
    // Filled slots in the last chunk: with size_ 65537, last is 1 and count is 1.
    const std::size_t count = size_ - last * k_chunk;
    std::sort(chunks_[last].get(), chunks_[last].get() + count);
  }
}

NameHashes::Repeats NameHashes::repeated(std::optional<std::uint64_t> after,
                                         std::size_t limit) {
  sort_last();
  // One cursor a chunk, the smallest hash on top.
  using Cursor = std::pair<std::uint64_t, std::size_t>;  // hash, place
  std::priority_queue<Cursor, std::vector<Cursor>, std::greater<>> heads;
  const auto push = [&](std::size_t place) {
    if (place < size_) {
      heads.emplace(chunks_[place / k_chunk][place % k_chunk], place);
    }
  };
  for (std::size_t c = 0; c < chunks_.size(); ++c) {
    push(c * k_chunk);
  }
  Repeats repeats;
  bool have_last = false;
  std::uint64_t last = 0;
  bool last_counted = false;
  while (!heads.empty()) {
    const auto [hash, place] = heads.top();
    heads.pop();
    // A cursor moves on within its own chunk only; push() also stops at size_ in the last chunk.
    if ((place + 1) % k_chunk != 0) {
      push(place + 1);
    }
    // Copies of a hash arrive one after another, so a repeated hash is counted once however many
    // copies it has. count covers every repeat, while first lists only those above `after`, up to
    // `limit`, so a caller can page through the repeats.
    if (have_last && hash == last) {
      if (!last_counted) {
        last_counted = true;
        ++repeats.count;
        if ((!after || hash > *after) && repeats.first.size() < limit) {
          repeats.first.push_back(hash);
        }
      }
    } else {
      have_last = true;
      last = hash;
      last_counted = false;
    }
  }
  return repeats;
}

}  // namespace photo2eo
