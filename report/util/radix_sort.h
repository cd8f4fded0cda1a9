#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "report/util/large_memory.h"

namespace photo2eo {

// Sorts `items` by the 64-bit `key(item)`. Millions of them go by four
// passes of 16 bits from the lowest, each skipped where every item has the
// same digit there: a few passes over them where a comparison sort makes
// twenty. That holds a second array as large while it runs.
template <class T, class Key>
void radix_sort(LargeVector<T>& items, Key key) {
  constexpr int k_bits = 16;
  constexpr std::size_t k_buckets = std::size_t{1} << k_bits;
  if (items.size() < k_buckets) {
    std::sort(items.begin(), items.end(),
              [&key](const T& a, const T& b) { return key(a) < key(b); });
    return;
  }
  LargeVector<T> other(items.size());
  LargeVector<std::size_t> start(k_buckets);
  for (int shift = 0; shift < 64; shift += k_bits) {
    std::fill(start.begin(), start.end(), 0);
    for (const T& item : items) {
      ++start[(key(item) >> shift) & (k_buckets - 1)];
    }
    if (start[(key(items[0]) >> shift) & (k_buckets - 1)] == items.size()) {
      continue;  // one digit for all: nothing moves
    }
    std::size_t total = 0;
    for (std::size_t& count : start) {
      total += std::exchange(count, total);
    }
    for (const T& item : items) {
      other[start[(key(item) >> shift) & (k_buckets - 1)]++] = item;
    }
    items.swap(other);
  }
}

}  // namespace photo2eo
