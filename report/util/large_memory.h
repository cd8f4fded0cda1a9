#pragma once

#include <cstddef>
#include <new>
#include <vector>

namespace photo2eo {

// Memory for arrays of a value or more a photograph, millions long. Where
// the system allows, such an array is mapped on its own with huge pages
// advised: on virtual machines every first touch of a 4 KiB page costs a
// fault that can take as long as reading the photograph did, and a project
// of a gigabyte touches a hundred thousand of them. Smaller arrays come
// from the ordinary heap.
void* allocate_large(std::size_t bytes);
// Gives back what allocate_large(bytes) gave, with the same `bytes`.
void release_large(void* memory, std::size_t bytes) noexcept;
// Has the heap keep what is given back below allocate_large's own mappings,
// for the next array to reuse: otherwise each array of a few megabytes is
// mapped afresh and faulted in again page by page. For the analysis, once
// the project is read.
void keep_freed_heap();

template <class T>
struct LargeAllocator {
  using value_type = T;

  LargeAllocator() = default;
  template <class U>
  explicit LargeAllocator(const LargeAllocator<U>& /*other*/) noexcept {}

  T* allocate(std::size_t n) {
    if (n > static_cast<std::size_t>(-1) / sizeof(T)) {
      throw std::bad_array_new_length();
    }
    return static_cast<T*>(allocate_large(n * sizeof(T)));
  }
  void deallocate(T* memory, std::size_t n) noexcept {
    release_large(memory, n * sizeof(T));
  }
  friend bool operator==(const LargeAllocator& /*a*/,
                         const LargeAllocator& /*b*/) {
    return true;
  }
};

template <class T>
using LargeVector = std::vector<T, LargeAllocator<T>>;

}  // namespace photo2eo
